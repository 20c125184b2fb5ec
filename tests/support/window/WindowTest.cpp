/*
 * Drives the built application from outside, as a user would. SetUp() prepares a private folder
 * tree, an X server and a test network; startReader() then runs a simulated reader at one end of
 * that network and startApp() the application at the other. Tests act through xdotool and look at
 * the result through screenshots and the words read on them. Words are found in screen
 * coordinates, while clicks and pixel lookups take window coordinates, so the window's position is
 * applied between the two. TearDown() ends the processes before the network and the display they
 * run on.
 */
#include "WindowTest.h"

#include "support/TestSupport.h"

#include <QCborValue>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace {

// Makes a test name usable as one path component: a parameterised "Opens/Phone" becomes
// "Opens_Phone" instead of a nested folder.
QString sanitized(QString name)
{
    for (QChar &c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    }
    return name;
}

// Runs `program` with its output appended to `log`.
QStringList logged(const QString &log, const QString &program, const QStringList &args)
{
    // The shell takes "sh" as $0 and the log as $1; after the shift, "$@" is the program with its
    // arguments, passed on unparsed. `exec` replaces the shell, so the process id stays the same.
    return QStringList {QStringLiteral("-c"), QStringLiteral("log=$1; shift; exec \"$@\" >>\"$log\" 2>&1"),
               QStringLiteral("sh"), log, program} +
        args;
}

QString tail(const QString &path, int lines = 30)
{
    const QStringList all = QString::fromUtf8(TestSupport::readFile(path)).split(QLatin1Char('\n'));
    // Split into 100 parts, the text is cut from part 70 on; a shorter one is kept whole. A final
    // newline counts as an empty last part.
    return all.mid(qMax<qsizetype>(0, all.size() - lines)).join(QLatin1Char('\n'));
}

} // namespace

// GoogleTest accepts only letters, digits and underscores in these names.
std::string idiomName(const ::testing::TestParamInfo<Idiom> &info)
{
    return info.param == Idiom::Phone ? "Phone" : "Tablet";
}

// GoogleTest finds this overload by the argument's type and uses it to print the parameter in
// messages.
void PrintTo(Idiom idiom, std::ostream *out)
{
    *out << (idiom == Idiom::Phone ? "phone" : "tablet");
}

void WindowTest::SetUp()
{
    ASSERT_TRUE(m_root.isValid());
    for (const char *dir : {"runtime", "cache", "data", "config", "Documents", "storage", "ca"})
        ASSERT_TRUE(QDir().mkpath(m_root.filePath(QLatin1String(dir))));
    // The XDG base directory rules ask for a runtime folder that only its owner can access.
    QFile::setPermissions(m_root.filePath(QStringLiteral("runtime")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A first start's settings, with the setup wizard already run.
    m_settings.insert(QStringLiteral("firstUse"), false);
    // Held in memory for now: startApp() writes the settings to disk, so changes made before that
    // call still count.
    m_settings.insert(QStringLiteral("showHiddenFiles"), true);
    m_settings.insert(QStringLiteral("showGuide"), true);
    m_settings.insert(QStringLiteral("slideInterval"), 6.0);
    m_settings.insert(QStringLiteral("transitionType"), 4);

    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_shotDir = QStringLiteral(ZK_BINARY_DIR "/window-shots/%1/%2")
                    .arg(sanitized(QString::fromUtf8(info->test_suite_name())),
                        sanitized(QString::fromUtf8(info->name())));
    // Removes the pictures of this test's previous run, so the folder shows the latest one only.
    QDir(m_shotDir).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(m_shotDir));

    QString whyNot;
    m_x = XServer::start(&whyNot);
    // Without an X server the test is skipped, while a network that cannot be made is a failure.
    // TearDown() runs in both cases, hence its null checks.
    if (!m_x)
        GTEST_SKIP() << "no X server can start here: " << whyNot.toStdString();
    m_net = TestNetwork::create(1, &whyNot);
    ASSERT_TRUE(m_net) << "network namespaces: " << whyNot.toStdString();
}

void WindowTest::TearDown()
{
    // Comes first, because the picture needs the application and the X server still running.
    if (HasFailure() && m_x) {
        screenshot(QStringLiteral("failure"));
        std::cerr << "screen at the failure: " << m_lastShot.toStdString() << "\n"
                  << "application log:\n"
                  << tail(m_root.filePath(QStringLiteral("app.log"))).toStdString() << std::endl;
    }
    stopApp();
    if (m_sim) {
        m_sim->terminate();
        // Asks the simulator to end, kills it after 15 seconds and then waits for the exit. If it
        // has already ended, the second wait returns at once.
        if (!m_sim->waitForFinished(15000))
            m_sim->kill();
        m_sim->waitForFinished(5000);
        m_sim.reset();
    }
    m_net.reset();
    m_x.reset();
}

QString WindowTest::readerStorage(const QString &relative) const
{
    const QString base = m_root.filePath(QStringLiteral("storage"));
    return relative.isEmpty() ? base : base + QLatin1Char('/') + relative;
}

void WindowTest::putOnReader(const QString &relative, const QByteArray &data)
{
    ASSERT_TRUE(TestSupport::writeFile(readerStorage(relative), data)) << relative.toStdString();
}

// A failed ASSERT leaves only this method, not the test that called it; the same goes for the
// other helpers that use ASSERT.
void WindowTest::startReader(const QStringList &extraArgs)
{
    ASSERT_TRUE(m_net);
    const QStringList args =
        QStringList {QStringLiteral("--address"), TestNetwork::readerAddress(), QStringLiteral("--ssid"),
            QStringLiteral("Zembrik-Window"), QStringLiteral("--model"), QStringLiteral("zkw2"),
            QStringLiteral("--version"), QStringLiteral("2.0.0.6"), QStringLiteral("--battery"),
            QStringLiteral("3"), QStringLiteral("--tls-ca-dir"), m_root.filePath(QStringLiteral("ca")),
            QStringLiteral("--state-file"), m_root.filePath(QStringLiteral("state.json")),
            QStringLiteral("--log"), m_root.filePath(QStringLiteral("reader.log")),
            QStringLiteral("--webdav-root"), readerStorage(), QStringLiteral("--webdav-state"),
            m_root.filePath(QStringLiteral("apache"))} +
        extraArgs;
    // Its request log goes to a file: an unread pipe would stall it.
    const QStringList command =
        QStringList {QStringLiteral("-c"), QStringLiteral("log=$1; shift; exec \"$@\" 2>>\"$log\""),
            QStringLiteral("sh"), m_root.filePath(QStringLiteral("reader.err")),
            TestSupport::builtTool(QStringLiteral("reader-sim"))} +
        args;
    // Standard output stays a pipe, since the loop below waits for the ready line on it.
    m_sim = m_net->start(TestNetwork::Reader, QStringLiteral("sh"), command);
    QByteArray seen;
    // Output is collected because the line may arrive in pieces. Bound limits each silence, not
    // the whole start, and a simulator that dies ends the wait with the tail of its error log.
    while (!seen.contains("reader-sim ready")) {
        ASSERT_TRUE(m_sim->waitForReadyRead(Bound))
            << "the simulated reader did not start:\n"
            << tail(m_root.filePath(QStringLiteral("reader.err"))).toStdString();
        seen += m_sim->readAllStandardOutput();
    }
}

QString WindowTest::readerStatePath() const
{
    return m_root.filePath(QStringLiteral("state.json"));
}

void WindowTest::disconnectReader()
{
    ASSERT_TRUE(m_sim);
    m_sim->terminate();
    ASSERT_TRUE(m_sim->waitForFinished(Bound));
    // With the pointer cleared, TearDown() skips the simulator and startReader() can be called
    // again; it is then given the same storage and state file.
    m_sim.reset();
}

QString WindowTest::documents(const QString &relative) const
{
    const QString base = m_root.filePath(QStringLiteral("Documents"));
    return relative.isEmpty() ? base : base + QLatin1Char('/') + relative;
}

QStringList WindowTest::appCommand(const QStringList &arguments) const
{
    const QTemporaryDir &root = m_root;
    // `env` takes the leading NAME=value entries as variables and the first other entry as the
    // program, so the assignments must stay in front. Scaling is pinned to 1 so that window
    // coordinates match the screenshot's pixels.
    return QStringList {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=") + m_x->display(),
               QStringLiteral("QT_SCALE_FACTOR=1"), QStringLiteral("QT_ENABLE_HIGHDPI_SCALING=0"),
               QStringLiteral("QT_ACCESSIBILITY=0"), QStringLiteral("NO_AT_BRIDGE=1"),
               QStringLiteral("XDG_RUNTIME_DIR=") + root.filePath(QStringLiteral("runtime")),
               QStringLiteral("XDG_CACHE_HOME=") + root.filePath(QStringLiteral("cache")),
               QStringLiteral("XDG_DATA_HOME=") + root.filePath(QStringLiteral("data")),
               QStringLiteral("XDG_CONFIG_HOME=") + root.filePath(QStringLiteral("config")),
               QStringLiteral(ZK_BINARY_DIR "/zembrik-wireless"), QStringLiteral("--documents"), documents(),
               m_idiom == Idiom::Phone ? QStringLiteral("--idiom=phone") : QStringLiteral("--idiom=tablet")} +
        arguments;
}

void WindowTest::startApp(Idiom idiom, const QStringList &extraArgs)
{
    ASSERT_TRUE(m_x && m_net);
    // Set before appCommand(), which reads it; launchAgain() later uses the same value.
    m_idiom = idiom;
    const QString archive = documents(QStringLiteral(".Settings/.settings"));
    // An existing archive is kept, so a second start finds what the first one saved, or what the
    // test put there.
    if (!QFile::exists(archive) && !m_settings.isEmpty()) {
        ASSERT_TRUE(TestSupport::writeFile(archive, QCborValue(m_settings).toCbor()));
    }
    const QStringList args = appCommand(extraArgs);
    m_app = m_net->start(TestNetwork::Phone, QStringLiteral("sh"),
        logged(m_root.filePath(QStringLiteral("app.log")), QStringLiteral("env"), args));
    ASSERT_TRUE(m_app->waitForStarted(Bound));
    findWindow();
}

void WindowTest::findWindow()
{
    // The process keeps its id through nsenter, sh and env: each replaces itself.
    const QString pid = QString::number(m_app->processId());
    QElapsedTimer timer;
    timer.start();
    // Looks every 100 ms until a visible window of this process turns up. The check inside ends
    // the wait as soon as the application has died, with its log in the message. An id that is
    // already set skips the search, which is why stopApp() clears it.
    while (m_window.isEmpty() && timer.elapsed() < Bound) {
        ASSERT_TRUE(appRunning()) << "the application ended:\n"
                                  << tail(m_root.filePath(QStringLiteral("app.log"))).toStdString();
        const QStringList ids =
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!ids.isEmpty())
            m_window = ids.first();
        else
            QThread::msleep(100);
    }
    ASSERT_FALSE(m_window.isEmpty()) << "no window appeared";
    // Without a window manager nobody hands the window the keyboard. A sheet the application opened
    // meanwhile has already taken it (a modal window asks for the keyboard itself): it keeps it.
    const QString focused = xdotool({QStringLiteral("getwindowfocus")}).trimmed();
    if (focused.isEmpty() || xdotool({QStringLiteral("getwindowpid"), focused}).trimmed() != pid)
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_window});
}

// Starts a second process with the environment, documents folder and idiom of the running one,
// waits for it and returns its exit code. `m_app` and `m_window` stay as they are.
int WindowTest::launchAgain(const QStringList &arguments)
{
    const QStringList args = appCommand(arguments);
    return m_net->run(TestNetwork::Phone, QStringLiteral("env"), args, Bound).exitCode;
}

void WindowTest::stopApp()
{
    // Nothing to do when the application never started or the test has already stopped it, so
    // TearDown() can call this in any case.
    if (!m_app)
        return;
    if (m_app->state() != QProcess::NotRunning) {
        m_app->terminate();
        if (!m_app->waitForFinished(15000)) {
            m_app->kill();
            m_app->waitForFinished(5000);
        }
    }
    m_app.reset();
    m_window.clear();
}

QString WindowTest::display() const
{
    return m_x ? m_x->display() : QString();
}

QString WindowTest::xdotool(const QStringList &args)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_x->display());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), args);
    // A timeout marks the test as failed but does not stop it; the caller gets whatever was
    // printed. The exit code is not looked at, so a search without a match is simply empty output.
    if (!process.waitForFinished(Bound)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "xdotool " << args.join(QLatin1Char(' ')).toStdString() << " did not finish";
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QRect WindowTest::windowRect() const
{
    return windowRect(m_window);
}

QRect WindowTest::windowRect(const QString &windowId) const
{
    QRect rect;
    if (windowId.isEmpty())
        return rect;
    const QStringList lines =
        const_cast<WindowTest *>(this)
            ->xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), windowId})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The move calls keep the size and the set calls keep the corner, so the order of the lines
    // does not matter: X=40 and WIDTH=300 cover columns 40 to 339. Lines with other keys are
    // ignored.
    for (const QString &line : lines) {
        const int value = line.section(QLatin1Char('='), 1).toInt();
        if (line.startsWith(QLatin1String("X=")))
            rect.moveLeft(value);
        else if (line.startsWith(QLatin1String("Y=")))
            rect.moveTop(value);
        else if (line.startsWith(QLatin1String("WIDTH=")))
            rect.setWidth(value);
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            rect.setHeight(value);
    }
    return rect;
}

QString WindowTest::shotPath(const QString &name)
{
    // Unnamed shots overwrite one file, so polling does not fill the folder. Named ones are
    // numbered: the third, "main menu", becomes "03-main_menu.png".
    if (name.isEmpty())
        return m_shotDir + QStringLiteral("/current.png");
    return m_shotDir +
        QStringLiteral("/%1-%2.png").arg(++m_shots, 2, 10, QLatin1Char('0')).arg(sanitized(name));
}

QImage WindowTest::screenshot(const QString &name)
{
    m_lastShot = shotPath(name);
    // Remembers where the window stood for this picture, so pixel() still fits it if the window
    // moves later.
    m_shotWindow = windowRect();
    QProcess shot;
    shot.start(QStringLiteral(ZK_WINDOW_HELPER), {QStringLiteral("shot"), m_x->display(), m_lastShot});
    if (!shot.waitForFinished(Bound) || shot.exitCode() != 0)
        return QImage();
    return QImage(m_lastShot);
}

ScreenText WindowTest::readScreen(const QString &name, const QRect &region)
{
    const QRect area = region.isEmpty() ? windowRect() : region;
    // Stops here on a failed shot; otherwise a "current.png" left by an earlier one could be read
    // as the present screen.
    if (screenshot(name).isNull())
        return ScreenText();
    return ScreenText::read(m_lastShot, area);
}

bool WindowTest::waitForScreen(const std::function<bool(const ScreenText &)> &condition, int timeoutMs,
    ScreenText *seen, const QRect &region)
{
    QElapsedTimer timer;
    timer.start();
    ScreenText text;
    bool done = false;
    // Looks at least once, even with a timeout of 0. Time is checked only between readings, so a
    // slow one can overrun the limit. The wait also ends when the application does.
    do {
        text = readScreen(QString(), region);
        done = condition(text);
    } while (!done && timer.elapsed() < timeoutMs && appRunning());
    // Filled in on failure too, so the caller can report what was on the screen.
    if (seen)
        *seen = text;
    return done;
}

bool WindowTest::waitForText(const QString &phrase, int timeoutMs, ScreenText *seen, const QRect &region)
{
    return waitForScreen(
        [&](const ScreenText &text) { return text.contains(phrase); }, timeoutMs, seen, region);
}

void WindowTest::click(const QPoint &inWindow)
{
    const QPoint at = toScreen(inWindow);
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QStringLiteral("1")});
}

bool WindowTest::clickText(const QString &phrase, int timeoutMs, const QRect &region)
{
    ScreenText text;
    if (!waitForText(phrase, timeoutMs, &text, region))
        return false;
    // find() has a value here, because waitForText() succeeded on this same text.
    const QPoint centre = text.find(phrase)->center();
    // From screen to window coordinates: a word centred at (340, 220) in a window at (40, 20) is
    // clicked at (300, 200).
    click(centre - windowRect().topLeft());
    return true;
}

bool WindowTest::clickTextUntil(const QString &phrase, const QString &expected, ScreenText *seen)
{
    // Up to five clicks, but it gives up at once when `phrase` cannot be found to click on.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!clickText(phrase))
            return false;
        // If `expected` does not show, a `phrase` still on the screen is clicked again as it is;
        // only when it is gone does the code go back first.
        if (waitForText(expected, 8000, seen))
            return true;
        // A screen that reloaded under the click may have opened its neighbour: back, and again.
        if (!waitForText(phrase, 2000))
            pressKeys(QStringLiteral("alt+Left"));
    }
    return false;
}

void WindowTest::typeText(const QString &text)
{
    // "--" ends the options, so text that starts with a dash is typed and not parsed.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("--"),
        text});
}

void WindowTest::pressKeys(const QString &keys)
{
    xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"), keys});
}

QColor WindowTest::pixel(const QImage &screen, const QPoint &inWindow) const
{
    return screen.pixelColor(m_shotWindow.topLeft() + inWindow);
}

// Finds buttons by their pixels: columns of the bottom bar that differ from its background are
// grouped into runs, and the centre of each finished run is returned in window coordinates, from
// left to right.
QList<QPoint> WindowTest::toolbarButtons(int barHeight)
{
    const QImage screen = screenshot(QStringLiteral("toolbar"));
    const QRect window = m_shotWindow;
    QList<QPoint> centres;
    if (screen.isNull() || window.isEmpty())
        return centres;
    // Rows clear of the bar's edges; a column's background is what the bar shows just below its top
    // edge, above any button: a translucent bar over a photo narrower than the window is tinted by
    // the photo in the middle and plain at the ends.
    const int top = window.height() - barHeight + 6;
    // In a window 800 high with a bar of 44, the background is taken at row 759 and rows 762 to
    // 793 are compared with it.
    const int bottom = window.height() - 6;
    const auto differs = [&](int x) {
        const QColor background = pixel(screen, QPoint(x, window.height() - barHeight + 3));
        for (int y = top; y < bottom; ++y) {
            const QColor c = pixel(screen, QPoint(x, y));
            // The differences of the three channels are added up: 20 in each makes 60 and still
            // counts as background, 21 in each makes 63 and counts as ink.
            if (qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
                    qAbs(c.blue() - background.blue()) >
                60)
                return true;
        }
        return false;
    };
    // First and latest ink column of the open run; a `start` of -1 means that none is open. Ink at
    // 100 to 108 and 112 to 120 is one button, as the gap is small: it is closed at column 127
    // with its centre at 110.
    int start = -1;
    int last = -1;
    for (int x = 0; x <= window.width(); ++x) {
        // The width test comes first, so the extra step past the last column reads no pixel.
        const bool ink = x < window.width() && differs(x);
        if (ink) {
            if (start < 0)
                start = x;
            last = x;
        } else if (start >= 0 && x - last > 6) {
            // A gap wider than a glyph's spacing ends a button.
            centres << QPoint((start + last) / 2, window.height() - barHeight / 2);
            start = -1;
        }
    }
    return centres;
}
