#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

// The side-bar action codes carried by "SideBarViewActionNotification".
enum SideBarAction {
    SideBarActionNone = -1,
    SideBarActionSettings = 0,
    SideBarActionHome = 1,
    SideBarActionPhotos = 2,
    SideBarActionVideos = 3,
    SideBarActionMusic = 4,
    SideBarActionImportPhotos = 5,
};

// The side bar's menu: a grouped table of the application's destinations. Choosing a row announces
// its action code, through the phone panel once it has closed or at once on a tablet.
class SideBarView : public QWidget
{
    Q_OBJECT
public:
    struct Row
    {
        QString text;
        QString image;
    };
    struct Section
    {
        QString title;
        QList<Row> rows;
    };

    explicit SideBarView(QWidget *parent = nullptr);

    // The menu, with localized texts.
    static QList<Section> sections();
    // The action code of a row, before the reader check.
    static int actionForRow(int section, int row);

    // Chooses a row as a tap does. The code goes to the delivery handler when one is set (the phone
    // panel, the tablet popover); otherwise it is posted at once on a tablet and dropped on a phone.
    void chooseRow(int section, int row);
    void setDeliveryHandler(std::function<void(int action)> handler) { m_deliver = std::move(handler); }

    // The phone's menu: the border line at the left edge and, when the window is upright, room for
    // the status bar above the table.
    void setPanelLayout(bool panel);

    // Where a row is drawn, in this view's coordinates (for taps and tests).
    QRect rowRect(int section, int row) const;

    static void post(int action);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int tableTop() const;

    QList<Section> m_sections;
    std::function<void(int)> m_deliver;
    bool m_panel = false;
};
