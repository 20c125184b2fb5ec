/*
 * Builds and lays out the common page of the wizard's steps. The constructor creates the fixed
 * parts, and a subclass then calls addField() for its input rows. Positions are computed in
 * resizeEvent(), from top to bottom, so the field panel grows with the number of rows and the skip
 * button moves down with it. What the fields and the button do is left to the subclass.
 */
#include "admin/ui/setup/SetupStepView.h"

#include "admin/ui/setup/SetupIndicator.h"
#include "platform/Localization.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kStripHeight = 26;
constexpr int kTextPanelHeight = 130;
constexpr int kRowHeight = 52;
constexpr int kMargin = 12;

// A plain QWidget does not paint its palette's window colour as a child unless autoFillBackground
// is on; without it the grey page would show through.
QWidget *whitePanel(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    panel->setPalette(palette);
    return panel;
}

QLabel *label(const QString &text, int pixelSize, bool bold, QWidget *parent)
{
    auto *result = new QLabel(text, parent);
    QFont font = result->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    result->setFont(font);
    result->setWordWrap(true);
    return result;
}

} // namespace

// The panels must be declared before the labels they contain, because members are initialised in
// declaration order and the labels take the panels as parents.
SetupStepView::SetupStepView(
    int step, const QString &title, const QString &explanation, const QString &caption, QWidget *parent)
    : QWidget(parent),
      m_indicator(new SetupIndicator(this)),
      m_place1(whitePanel(this)),
      m_line1(label(title, 12, true, m_place1)),
      m_line2(label(explanation, 12, false, m_place1)),
      m_caption(label(caption, 12, false, this)),
      m_place2(whitePanel(this)),
      m_btnSkip(new QPushButton(localized("Skip This Step"), this))
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xe5, 0xe5, 0xe5));
    setPalette(palette);
    m_indicator->setCurrentStep(step);
    m_line2->setStyleSheet(QStringLiteral("line-height: 4px;"));
    m_btnSkip->setFlat(true);
    m_btnSkip->setStyleSheet(QStringLiteral("color: #025abd; font-size: 14px; border: none;"));
    m_btnSkip->setObjectName(QStringLiteral("btnSkip"));
    // resizeEvent() uses these by index, so there must be exactly four before it first runs, which
    // can be as early as the first addField().
    for (int i = 0; i < 4; ++i) {
        auto *border = new QWidget(this);
        border->setStyleSheet(QStringLiteral("background: #cccccc;"));
        m_borders << border;
    }
}

// Meant to be called while a subclass is being constructed, once this base is complete. The new
// widgets belong to the field panel, and m_rows only keeps pointers for the layout.
QLineEdit *SetupStepView::addField(const QString &text, const QString &placeholder, bool secure)
{
    // Empty text creates no label, and the field then takes the full width of the row.
    QLabel *caption = text.isEmpty() ? nullptr : label(text, 16, false, m_place2);
    auto *field = new QLineEdit(m_place2);
    QFont font = field->font();
    font.setPixelSize(16);
    field->setFont(font);
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    if (secure)
        field->setEchoMode(QLineEdit::Password);
    m_rows.append({caption, field});
    // Lays the page out again to make room for the new row. Null is fine here because
    // resizeEvent() does not use its argument.
    resizeEvent(nullptr);
    return field;
}

void SetupStepView::resizeEvent(QResizeEvent *)
{
    const int w = width();
    m_indicator->setGeometry(0, 0, w, kStripHeight);
    m_place1->setGeometry(0, kStripHeight, w, kTextPanelHeight);
    m_line1->setGeometry(kMargin, kMargin, w - 2 * kMargin, 18);
    m_line2->setGeometry(kMargin, kMargin + 24, w - 2 * kMargin, kTextPanelHeight - kMargin - 30);
    // The caption starts at 26 + 130 + 16 = 172 and the fields at 196. Two rows are 104 high,
    // which puts the skip button at 308.
    const int captionTop = kStripHeight + kTextPanelHeight + 16;
    m_caption->setGeometry(kMargin, captionTop, w - 2 * kMargin, 18);
    const int fieldsTop = captionTop + 24;
    const int fieldsHeight = kRowHeight * int(m_rows.size());
    m_place2->setGeometry(0, fieldsTop, w, fieldsHeight);
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows[i];
        // In a width of 320, a labelled field starts at 162 and is 146 wide; without a label it
        // starts at 12 and is 296 wide. Rows are placed relative to the field panel, not to the
        // page.
        const int labelWidth = row.label ? 150 : 0;
        if (row.label)
            row.label->setGeometry(kMargin, i * kRowHeight, labelWidth, kRowHeight);
        row.field->setGeometry(
            kMargin + labelWidth, i * kRowHeight + 10, w - 2 * kMargin - labelWidth, kRowHeight - 20);
    }
    // The width follows the translated text, and the button stays aligned to the right margin.
    const int skipWidth = m_btnSkip->sizeHint().width();
    m_btnSkip->setGeometry(w - kMargin - skipWidth, fieldsTop + fieldsHeight + 8, skipWidth, 30);
    // 1-point separators along the panels' edges.
    m_borders[0]->setGeometry(0, kStripHeight + kTextPanelHeight - 1, w, 1);
    m_borders[1]->setGeometry(0, fieldsTop, w, 1);
    m_borders[2]->setGeometry(0, fieldsTop + fieldsHeight - 1, w, 1);
    // The line between the first and second rows; a single row gives it height 0, which hides it.
    // A third row would get no separator of its own.
    m_borders[3]->setGeometry(kMargin, fieldsTop + kRowHeight - 1, w - kMargin, m_rows.size() > 1 ? 1 : 0);
    // The lines are siblings of the panels and overlap them, so they have to be stacked on top to
    // be seen.
    for (QWidget *border : m_borders)
        border->raise();
}
