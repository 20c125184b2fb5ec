#pragma once

// The window tests drive the built application from outside, as a user does: a private X server,
// the simulated reader serving WebDAV volumes in one network namespace (198.18.0.2) and the
// application in another (198.18.0.1), clicks and typing through xdotool, and what is drawn read
// back from screenshots with OCR and pixel checks. Screenshots are kept in the build folder under
// window-shots/<suite>/<test>/, with the screen at the moment a test failed.

#include "ScreenText.h"
#include "TestNetwork.h"
#include "XServer.h"

#include <QCborMap>
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

enum class Idiom { Phone, Tablet };

// For parameterised tests: "Phone", "Tablet".
std::string idiomName(const ::testing::TestParamInfo<Idiom> &info);
void PrintTo(Idiom idiom, std::ostream *out);

class WindowTest : public ::testing::Test
{
protected:
    // An upper bound on any wait, never a measurement.
    static constexpr int Bound = 60000;

    // Starts the X server; skips the test with the reason when none can start.
    void SetUp() override;
    void TearDown() override;

    // ---- The reader ----
    // A path in the reader's storage: its first-level folders are the volumes ("usb1", "sdcard").
    QString readerStorage(const QString &relative = QString()) const;
    // Writes a file there (parent folders made).
    void putOnReader(const QString &relative, const QByteArray &data = "content");
    // Starts the simulated reader with its WebDAV volumes (fill the storage first).
    void startReader(const QStringList &extraArgs = {});
    // The simulated reader's state file (JSON), rewritten after every change.
    QString readerStatePath() const;
    // The reader's network goes away, as when it is switched off.
    void disconnectReader();
    // The test's namespaces, for shaping the link between the application and the reader.
    const TestNetwork *network() const { return m_net.get(); }

    // ---- The application ----
    QString documents(const QString &relative = QString()) const;
    // Settings the application finds at its first start (by default: the setup wizard has run).
    QCborMap &initialSettings() { return m_settings; }
    // Starts the application in the phone namespace and waits for its window.
    void startApp(Idiom idiom, const QStringList &extraArgs = {});
    Idiom idiom() const { return m_idiom; }
    // Runs the application once more with `arguments`, as a second launch does; answers its
    // exit code.
    int launchAgain(const QStringList &arguments);
    bool appRunning() const { return m_app && m_app->state() == QProcess::Running; }
    // Ends the application as a termination signal does; startApp() may start it again.
    void stopApp();

    // ---- The window ----
    // The main window on the screen (root coordinates).
    QRect windowRect() const;
    // Any window's frame by its X id; empty when there is no such window.
    QRect windowRect(const QString &windowId) const;
    // A point of the window to root coordinates.
    QPoint toScreen(const QPoint &inWindow) const { return windowRect().topLeft() + inWindow; }
    // The whole screen, saved as NN-name.png; an empty image when it cannot be taken.
    QImage screenshot(const QString &name = QString());
    QString lastScreenshotPath() const { return m_lastShot; }
    // Screenshot and OCR of `region` (root coordinates; default the window). Boxes are in root
    // coordinates.
    ScreenText readScreen(const QString &name = QString(), const QRect &region = QRect());
    // Polls the screen until `phrase` is read; the last reading goes to `seen`.
    bool waitForText(const QString &phrase, int timeoutMs = Bound, ScreenText *seen = nullptr,
        const QRect &region = QRect());
    // Polls until `condition` holds on a reading of the screen.
    bool waitForScreen(const std::function<bool(const ScreenText &)> &condition, int timeoutMs = Bound,
        ScreenText *seen = nullptr, const QRect &region = QRect());

    // Pointer and keyboard, in window coordinates; each returns once the X server has the event.
    void click(const QPoint &inWindow);
    // Waits for `phrase` and clicks the middle of it; false when it never shows.
    bool clickText(const QString &phrase, int timeoutMs = Bound, const QRect &region = QRect());
    // Clicks `phrase` until `expected` is read (a tile may take taps only once the reader has said
    // it is there, and a home screen reloading under the click may open the tile's neighbour, which
    // is left again); false when it never is.
    bool clickTextUntil(const QString &phrase, const QString &expected, ScreenText *seen = nullptr);
    void typeText(const QString &text);
    // xdotool key names: "Return", "BackSpace", "ctrl+a".
    void pressKeys(const QString &keys);
    // Runs xdotool on the display; answers its output.
    QString xdotool(const QStringList &args);
    // The X display (":N"), for other programs the test runs on it.
    QString display() const;

    // The centres of the buttons drawn in a bar along the window's bottom edge (the toolbar), left
    // to right, in window coordinates: runs of columns that differ from the bar's background.
    QList<QPoint> toolbarButtons(int barHeight = 44);

    // The colour of a pixel of a screenshot at a window point (where the window was when the
    // screenshot was taken).
    QColor pixel(const QImage &screen, const QPoint &inWindow) const;

private:
    QString shotPath(const QString &name);
    // `env` arguments that run the application on this test's display, folders and layout.
    QStringList appCommand(const QStringList &arguments) const;
    void findWindow();

    QTemporaryDir m_root;
    std::unique_ptr<XServer> m_x;
    std::unique_ptr<TestNetwork> m_net;
    std::unique_ptr<QProcess> m_sim;
    std::unique_ptr<QProcess> m_app;
    QCborMap m_settings;
    Idiom m_idiom = Idiom::Tablet;
    QString m_window;
    QString m_shotDir;
    QString m_lastShot;
    QRect m_shotWindow;
    int m_shots = 0;
};
