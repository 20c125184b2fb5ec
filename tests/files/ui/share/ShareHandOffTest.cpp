#include "Shared/Setting/Setting.h"
#include "files/HandOffURLs.h"
#include "files/ui/share/DesktopShares.h"
#include "platform/RecordingAlertPresenter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using TestSupport::waitUntil;

namespace {

std::shared_ptr<ServerItem> reader(const QString &host)
{
    auto item = std::make_shared<ServerItem>();
    item->ip = QStringLiteral("198.18.0.7");
    item->host = host;
    item->password = QStringLiteral("s3cret");
    return item;
}

QUrl readerFile(const QString &name)
{
    return Setting::childURL(QUrl(QStringLiteral("webdav://198.18.0.7/Movies/")), name, false);
}

} // namespace

class ShareHandOffTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bin.isValid());
        m_path = qgetenv("PATH");
        // Only the test's own programs can be found.
        qputenv("PATH", QFile::encodeName(m_bin.path()));
        m_alerts.install();
        Setting::sharedInstance()->setServerItem(reader(QStringLiteral("http://198.18.0.7:8080")));
    }
    void TearDown() override
    {
        Setting::sharedInstance()->setServerItem(nullptr);
        AlertPresenter::setCurrent(nullptr);
        qputenv("PATH", m_path);
    }

    // A program on PATH that records its arguments, one a line, in "<name>.args".
    void fakeProgram(const QString &name, const QByteArray &output = {})
    {
        const QString args = m_bin.filePath(name + QStringLiteral(".args"));
        QFile script(m_bin.filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(args) + ".tmp'\n/bin/mv '" +
            QFile::encodeName(args) + ".tmp' '" + QFile::encodeName(args) + "'\n");
        if (!output.isEmpty())
            script.write("printf '%s\\n' '" + output + "'\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // The arguments `name` was started with; empty when it never ran.
    QStringList argumentsOf(const QString &name)
    {
        QFile args(m_bin.filePath(name + QStringLiteral(".args")));
        if (!waitUntil([&] { return args.exists(); }) || !args.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool ran(const QString &name) const
    {
        return QFile::exists(m_bin.filePath(name + QStringLiteral(".args")));
    }

    QTemporaryDir m_bin;
    QByteArray m_path;
    RecordingAlertPresenter m_alerts;
    DesktopShares m_shares;
};

TEST_F(ShareHandOffTest, URLsOfAReaderFileForTheClipboardAndThePlayer)
{
    const struct
    {
        const char *name;
        const char *copied;
        const char *callback;
    } cases[] = {
        {"clip.mp4", "http://198.18.0.7:8080/Movies/clip.mp4",
            "vlc-x-callback://x-callback-url/stream?url=http%3A%2F%2F198.18.0.7%3A8080%2FMovies%2Fclip.mp4"},
        // The blank stays in the stream URL, escaped once there and once more as the query value.
        {"my clip.mp4", "http://198.18.0.7:8080/Movies/my%20clip.mp4",
            "vlc-x-callback://x-callback-url/"
            "stream?url=http%3A%2F%2F198.18.0.7%3A8080%2FMovies%2Fmy%2520clip.mp4"},
        {"100% #1.mkv", "http://198.18.0.7:8080/Movies/100%25%20%231.mkv",
            "vlc-x-callback://x-callback-url/"
            "stream?url=http%3A%2F%2F198.18.0.7%3A8080%2FMovies%2F100%2525%2520%25231.mkv"},
        {"\u00e9t\u00e9 \u6620\u753b.avi",
            "http://198.18.0.7:8080/Movies/%C3%A9t%C3%A9%20%E6%98%A0%E7%94%BB.avi",
            "vlc-x-callback://x-callback-url/stream?url=http%3A%2F%2F198.18.0.7%3A8080%2FMovies%2F"
            "%25C3%25A9t%25C3%25A9%2520%25E6%2598%25A0%25E7%2594%25BB.avi"},
    };
    for (const auto &c : cases) {
        const QUrl item = readerFile(QString::fromUtf8(c.name));
        EXPECT_EQ(handOffURL(item).toString(QUrl::FullyEncoded), QString::fromUtf8(c.copied)) << c.name;
        EXPECT_EQ(vlcCallbackURL(item), QString::fromUtf8(c.callback)) << c.name;
    }

    // A reader address that carries a login hands neither the name nor the password on.
    Setting::sharedInstance()->setServerItem(reader(QStringLiteral("http://admin:s3cret@198.18.0.7:8080")));
    const QUrl item = readerFile(QStringLiteral("clip.mp4"));
    EXPECT_EQ(handOffURL(item).toString(QUrl::FullyEncoded),
        QStringLiteral("http://198.18.0.7:8080/Movies/clip.mp4"));
    EXPECT_FALSE(vlcCallbackURL(item).contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(vlcCallbackURL(item).contains(QStringLiteral("admin")));
}

TEST_F(ShareHandOffTest, PlayerGoesToTheSchemeHandlerThenToAnInstalledVLC)
{
    const QUrl item = readerFile(QStringLiteral("my clip.mp4"));

    // A desktop with a handler for the callback scheme gets the callback URL, even with vlc installed.
    fakeProgram(QStringLiteral("xdg-mime"), "vlc-callback.desktop");
    fakeProgram(QStringLiteral("xdg-open"));
    fakeProgram(QStringLiteral("vlc"));
    m_shares.playInVLC(item);
    EXPECT_EQ(argumentsOf(QStringLiteral("xdg-mime")),
        QStringList({"query", "default", "x-scheme-handler/vlc-x-callback"}));
    EXPECT_EQ(argumentsOf(QStringLiteral("xdg-open")), QStringList({vlcCallbackURL(item)}));
    EXPECT_FALSE(ran(QStringLiteral("vlc")));

    // Without a handler the installed player gets the plain stream URL as one argument.
    ASSERT_TRUE(QFile::remove(m_bin.filePath(QStringLiteral("xdg-open.args"))));
    fakeProgram(QStringLiteral("xdg-mime"));
    m_shares.playInVLC(item);
    EXPECT_EQ(
        argumentsOf(QStringLiteral("vlc")), QStringList({"http://198.18.0.7:8080/Movies/my%20clip.mp4"}));
    EXPECT_FALSE(ran(QStringLiteral("xdg-open")));
    EXPECT_EQ(m_alerts.count(), 0);
}

TEST_F(ShareHandOffTest, NoPlayerAsksWhetherToDownloadOne)
{
    m_shares.playInVLC(readerFile(QStringLiteral("clip.mp4")));
    ASSERT_EQ(m_alerts.count(), 1);
    const RecordingAlertPresenter::Alert alert = m_alerts.last();
    EXPECT_EQ(alert.tag, 259);
    EXPECT_EQ(alert.title, QStringLiteral("Error"));
    EXPECT_EQ(alert.message,
        QStringLiteral(
            "Your device hasn't installed VLC Player yet, do you want to download it from App Store?"));
    EXPECT_EQ(alert.buttons, QStringList({"No", "Yes"}));
    EXPECT_TRUE(m_alerts.answerLast(0));
}
