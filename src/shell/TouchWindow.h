#pragma once

#include "shell/RemoteControlTarget.h"

#include <QColor>
#include <QMainWindow>

class ViewController;
class WindowHost;

// The application's main window. It hosts the root controller, tracks whether it is the key
// window, and while it is, turns remote-control events into music player operations.
class TouchWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit TouchWindow(QWidget *parent = nullptr);
    ~TouchWindow() override;

    WindowHost *host() const { return m_host; }
    ViewController *rootViewController() const;
    // Takes ownership.
    void setRootViewController(ViewController *controller);

    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor &color);
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor &color);

    // Shows the window, brings it to the front and makes it the key window.
    void makeKeyAndVisible();
    bool isKeyWindow() const { return m_isKeyWindow; }
    bool isReceivingRemoteControlEvents() const { return m_receivingRemoteControl; }

    // The player the remote-control events drive (not owned); none ignores them.
    RemoteControlTarget *remoteControlTarget() const { return m_target; }
    void setRemoteControlTarget(RemoteControlTarget *target) { m_target = target; }

    // Delivers an event as the system would: only while the window receives them.
    // Answers whether a player operation ran.
    bool deliverRemoteControlEvent(const RemoteControlEvent &event);
    // The window's handling of one event, whatever the receiving state.
    bool remoteControlReceivedWithEvent(const RemoteControlEvent &event);

    // The media key of `key` as a remote-control subtype, or None.
    static int subtypeForMediaKey(int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void becomeKeyWindow();
    void resignKeyWindow();
    // True for this window and the dialogs and popups it owns.
    bool belongsToThisWindow(const QWidget *widget) const;
    void applyPalette();

    WindowHost *m_host = nullptr;
    QColor m_background;
    QColor m_tint;
    bool m_isKeyWindow = false;
    bool m_receivingRemoteControl = false;
    RemoteControlTarget *m_target = nullptr;
};
