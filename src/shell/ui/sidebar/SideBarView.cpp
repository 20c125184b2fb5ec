/*
 * Paints a grouped menu table by hand and turns a mouse release on a row into an action code.
 * rowRect is the one source of geometry, used for drawing and for finding the row under the
 * pointer, so the two cannot drift apart. A hit goes to chooseRow, which looks up the code, may
 * replace it with SideBarActionNone, and passes it to the delivery handler or posts it as a
 * notification. The section list is fetched once, at construction.
 */
#include "shell/ui/sidebar/SideBarView.h"

#include "Shared/MediaPlayer/ImageHelpers.h"
#include "Shared/Setting/Setting.h"
#include "platform/Alerts.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/ui/ImageNamed.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int RowHeight = 44;
constexpr int TitledHeaderHeight = 44;
constexpr int UntitledHeaderHeight = 30;
constexpr int Inset = 15;
constexpr int StatusBarHeight = 20;

const QColor Background(0xef, 0xef, 0xf4);
const QColor Separator(0xc8, 0xc7, 0xcc);
const QColor Tint(0x7a, 0x7a, 0x7a);
const QColor Border(0xec, 0xec, 0xec);

int headerHeight(const SideBarView::Section &section)
{
    return section.title.isEmpty() ? UntitledHeaderHeight : TitledHeaderHeight;
}

} // namespace

SideBarView::SideBarView(QWidget *parent) : QWidget(parent), m_sections(sections())
{
    // Holds because paintEvent first fills the whole rect; without that fill, stale pixels would
    // show.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QList<SideBarView::Section> SideBarView::sections()
{
    // The order is part of the contract: actionForRow works from section and row numbers alone, so
    // moving or adding a row here means changing it and the SideBarAction values too.
    return {
        {QString(), {{localized("Settings"), QStringLiteral("tab_settings")}}},
        {localized("Views"),
            {{localized("Home screen"), QStringLiteral("tab_home")},
                {localized("All Photos"), QStringLiteral("tab_photo")},
                {localized("All Videos"), QStringLiteral("tab_movie")},
                {localized("All Music"), QStringLiteral("tab_music")}}},
        {localized("Import"), {{localized("Copy from Photos"), QStringLiteral("tab_cameraroll")}}},
    };
}

int SideBarView::actionForRow(int section, int row)
{
    switch (section) {
    case 0:
        return SideBarActionSettings;
    case 1:
        // The four rows map to codes 1 to 4: row 0 gives SideBarActionHome, row 3
        // SideBarActionMusic. The row is not range checked, and a fifth one would give 5, which is
        // SideBarActionImportPhotos.
        return row + 1;
    case 2:
        return SideBarActionImportPhotos;
    default:
        return SideBarActionNone;
    }
}

void SideBarView::chooseRow(int section, int row)
{
    int action = actionForRow(section, row);
    // Settings needs a connected reader with a title. Without one the user gets a message and the
    // code becomes SideBarActionNone.
    if (section == 0) {
        const ServerItemPtr server = Setting::sharedInstance()->serverItem();
        if (!server || server->title.isEmpty()) {
            AlertPresenter::current()->showMessage(
                localized("Please connect to Zembrik Wireless Reader at first!"), localized("Error"));
            action = SideBarActionNone;
        }
    }
    update();
    // The handler also receives SideBarActionNone, so the phone's panel slides away after a
    // refused choice as well.
    if (m_deliver)
        m_deliver(action);
    else if (Setting::sharedInstance()->deviceIsiPad)
        post(action);
}

void SideBarView::post(int action)
{
    NotificationCenter::defaultCenter()->post(Notifications::SideBarViewAction, action);
}

void SideBarView::setPanelLayout(bool panel)
{
    m_panel = panel;
    update();
}

int SideBarView::tableTop() const
{
    // The status bar covers the top of an upright phone screen.
    const QWidget *screen = window();
    return m_panel && screen->height() > screen->width() ? StatusBarHeight : 0;
}

QRect SideBarView::rowRect(int section, int row) const
{
    // Adds up the headers and rows of the sections above. Without the status bar, section 0 has
    // its row at 30; section 1 then starts its rows at 30 + 44 + 44 = 118, so its row 2 is at 206;
    // section 2 has its row at 118 + 176 + 44 = 338.
    int y = tableTop();
    for (int s = 0; s < m_sections.size(); ++s) {
        y += headerHeight(m_sections[s]);
        if (s == section)
            return {0, y + row * RowHeight, width(), RowHeight};
        y += int(m_sections[s].rows.size()) * RowHeight;
    }
    // An unknown section gives a null rect, which contains no point.
    return {};
}

void SideBarView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Background);
    p.setRenderHint(QPainter::Antialiasing);
    QFont titleFont = font();
    titleFont.setPixelSize(13);
    QFont rowFont = font();
    rowFont.setPixelSize(17);
    for (int s = 0; s < m_sections.size(); ++s) {
        const Section &section = m_sections[s];
        // Skipped because the closing line below is placed by the last row, and an empty section
        // has none.
        if (section.rows.isEmpty())
            continue;
        const QRect first = rowRect(s, 0);
        if (!section.title.isEmpty()) {
            p.setFont(titleFont);
            p.setPen(QColor(0x6d, 0x6d, 0x72));
            // The title sits at the bottom of the header band, 7 pixels above the first row.
            p.drawText(
                QRect(Inset, first.top() - TitledHeaderHeight, width() - 2 * Inset, TitledHeaderHeight - 7),
                Qt::AlignLeft | Qt::AlignBottom, section.title);
        }
        p.fillRect(QRect(0, first.top(), width(), int(section.rows.size()) * RowHeight), Qt::white);
        p.setFont(rowFont);
        for (int r = 0; r < section.rows.size(); ++r) {
            const QRect box = rowRect(s, r);
            const Image icon = colored(scaledImageNamed(section.rows[r].image), Tint);
            int textLeft = Inset;
            if (!icon.isNull()) {
                const QSizeF size = icon.size();
                p.drawImage(
                    QRectF(Inset, box.center().y() + 0.5 - size.height() / 2, size.width(), size.height()),
                    icon.bitmap);
                // Text follows the icon with the same inset on both sides: a 24 pixel icon puts it
                // at 15 + 24 + 15 = 54. With no icon it stays at 15.
                textLeft = Inset + int(size.width()) + Inset;
            }
            p.setPen(Qt::black);
            p.drawText(
                box.adjusted(textLeft, 0, -Inset, 0), Qt::AlignLeft | Qt::AlignVCenter, section.rows[r].text);
            // Rows of a section are parted by an inset line; the section by full-width ones.
            p.setPen(Separator);
            const int left = r == 0 ? 0 : textLeft;
            p.drawLine(left, box.top(), width(), box.top());
        }
        const int bottom = rowRect(s, int(section.rows.size()) - 1).bottom();
        p.drawLine(0, bottom, width(), bottom);
    }
    if (m_panel) {
        p.setPen(Border);
        p.drawLine(0, 0, 0, height());
    }
}

void SideBarView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // The row under the release counts, wherever the press began. Headers and gaps belong to no
    // row and do nothing.
    for (int s = 0; s < m_sections.size(); ++s)
        for (int r = 0; r < m_sections[s].rows.size(); ++r)
            if (rowRect(s, r).contains(at)) {
                chooseRow(s, r);
                return;
            }
}
