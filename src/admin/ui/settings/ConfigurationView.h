#pragma once

#include "admin/SettingsTable.h"
#include "device/RouterInfo.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

class ConfigurationVC;
class GroupedTableView;
class ReloadControl;
class SwitchButton;

// The device settings: the reader's settings read over the command protocol, the networks it sees
// and the application's own rows. Holds the screen's logic; its controller only shows it.
class ConfigurationView : public QWidget
{
    Q_OBJECT
public:
    explicit ConfigurationView(QWidget *parent = nullptr);
    ~ConfigurationView() override;

    void setViewController(ConfigurationVC *controller) { m_viewController = controller; }
    ConfigurationVC *viewController() const { return m_viewController; }
    // True while the screen is on top; set by the controller.
    void setOnTop(bool onTop) { m_onTop = onTop; }
    bool isOnTop() const { return m_onTop; }

    // Reads everything from the reader again (nothing while a reload runs).
    void reload();
    bool isLoading() const { return m_loading; }
    bool isLoadingNetwork() const { return m_loadingNetwork; }
    // Scans the reader's networks when the screen is on top and no scan runs.
    void refreshNetwork();
    const std::optional<RouterInfo> &routerInfo() const { return m_routerInfo; }
    // Reloads that have ended, for tests that wait for one.
    int reloadCount() const { return m_reloads; }
    // A scan's networks, shown while the screen is on top and loaded.
    void applyNetworkList(const AccessPointList &list);
    qint64 cacheSize() const { return m_cacheSize; }

    // Rebuilds every row.
    void reloadData();
    GroupedTableView *tableView() const { return m_table; }
    // A tap on a displayed row.
    void selectRow(int displayedSection, int row);
    // The forget button of a displayed network row.
    void forgetNetwork(int displayedRow);
    // The menu's "Forget network": acts on the network named when its button was tapped.
    void onForget(QObject *anchor);

    static constexpr int RefreshIntervalMs = 20000;
    static constexpr int AlertTagReboot = 4096;
    static constexpr int AlertTagClearCache = 8192;
    static constexpr int AlertTagVisibility = 0x3000;

private:
    void applyReload(std::optional<RouterInfo> info, qint64 cacheSize);
    void updateUIForNetworkList();
    void fillSection(int displayedSection);
    void onVisibleChanged();
    void alertDismissed(int tag, int buttonIndex);
    void joinOpenNetwork(const AccessPoint &point);
    void goback();
    QString model() const;
    SettingsTable::Inputs inputs() const;

    GroupedTableView *m_table = nullptr;
    QPointer<SwitchButton> m_visibilitySwitch;
    QPointer<ConfigurationVC> m_viewController;
    std::optional<RouterInfo> m_routerInfo;
    std::shared_ptr<ReloadControl> m_reloadControl;
    qint64 m_cacheSize = -1;
    bool m_onTop = false;
    bool m_loading = false;
    bool m_loadingNetwork = false;
    int m_reloads = 0;
    QString m_forgetSSID;
    QTimer m_timer;
};
