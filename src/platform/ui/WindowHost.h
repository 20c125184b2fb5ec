#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

#include "platform/ui/ViewController.h"

// The root container of a window (a QMainWindow's central widget): holds the root controller, fills
// with it, and turns the window's show and hide into its appearance callbacks. Full-screen
// presentations cover it.
class WindowHost : public QWidget
{
    Q_OBJECT
public:
    explicit WindowHost(QWidget *parent = nullptr);
    ~WindowHost() override;

    ViewController *rootViewController() const { return m_root; }
    // Takes ownership; a previous root is deleted.
    void setRootViewController(ViewController *controller);

    // The host of the active window, else the first host created that still lives.
    static WindowHost *keyHost();
    // The frontmost controller of the key host: the top of the deepest presentation.
    static ViewController *keyRootViewController();

    // Window sizes for the device idiom (points).
    static QSize defaultWindowSize(bool tablet);
    static QSize minimumWindowSize(bool tablet);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<ViewController> m_root;
};
