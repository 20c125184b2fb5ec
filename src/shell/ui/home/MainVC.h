#pragma once

#include "Shared/Setting/ServerItem.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QUrl>
#include <optional>

struct PopoverAnchor;

class MainView;

// The home screen controller: the root of the navigation stack, created by the application
// delegate before anything is shown. It reacts to the reader being found, offers the setup wizard
// or a firmware upgrade, starts the media library's scan, routes the side bar and opens handed-in files.
class MainVC : public ViewController
{
    Q_OBJECT
public:
    static constexpr int AlertTagFirmwareUpdate = 1024;
    // Below this many free bytes in the documents folder's file system the user is warned.
    static constexpr qint64 LowSpaceBytes = 209715200;

    explicit MainVC(QWidget *parent = nullptr);
    ~MainVC() override;

    MainView *mainView() const { return m_mainView; }

    // A file handed in by another application, already moved into the documents folder.
    virtual void openIncomingURL(const QUrl &fileUrl);

    void deviceDetected(const ServerItemPtr &server);
    void deviceSearchEnded();
    void removableStorageChanged();
    void sideBarActionChanged(int action);
    void zkwReboot();
    void checkFirmware();
    // The answer to an alert of this screen.
    void alertDismissed(int tag, int buttonIndex);

    bool needUpgrade() const { return m_needUpgrade; }

    // Tests: the free bytes the low-space check sees (nullopt: the real file system).
    static void setFreeSpaceForTesting(std::optional<qint64> bytes);

signals:
    void incomingURLOpened(const QUrl &fileUrl);
    // The firmware check finished (offered or not).
    void firmwareChecked(bool offered);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The side-bar button: where the side bar and the photo import hang.
    void showFirmwareOffer();

    MainView *m_mainView = nullptr;
    bool m_needUpgrade = false;
};
