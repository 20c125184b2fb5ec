// The TLS channel and the storage served by Apache, end to end.

#include "ReaderFixture.h"

#include <QDir>
#include <QFile>

// Four commands run in turn: status, a wrong passcode, the right passcode, status again. The
// printed status must go from 1 to 2, and only the right passcode may move it.
TEST_F(ReaderEndToEnd, UsbUnlockOverTlsWithTheReadersAuthority)
{
    startSimulator({QStringLiteral("--usb-password"), QStringLiteral("2468")});
    const QStringList ca = {QStringLiteral("--reader-ca"), path(QStringLiteral("ca/ca.pem"))};

    // Not const, because the same variable takes the second status reading after the unlock.
    auto status = readerctl(ca + QStringList {QStringLiteral("usb-status")});
    ASSERT_EQ(status.exitCode, 0) << show(status);
    EXPECT_EQ(status.out, QStringLiteral("1\n"));

    const auto wrong = readerctl(ca + QStringList {QStringLiteral("usb-unlock"), QStringLiteral("1111")});
    EXPECT_EQ(wrong.exitCode, 1) << show(wrong);
    // Reads the simulator's own state as well as the exit code: a refused passcode must leave the
    // status at 1, so the later 2 can only come from the right one.
    EXPECT_EQ(state().value(QStringLiteral("usb")).toObject().value(QStringLiteral("status")).toInt(), 1);

    const auto right = readerctl(ca + QStringList {QStringLiteral("usb-unlock"), QStringLiteral("2468")});
    EXPECT_EQ(right.exitCode, 0) << show(right);
    // This is the fourth command, after one status and two unlock attempts, which is why four tls
    // entries are expected in the log below.
    status = readerctl(ca + QStringList {QStringLiteral("usb-status")});
    EXPECT_EQ(status.out, QStringLiteral("2\n")) << show(status);
    // The secured commands went over TLS only.
    EXPECT_EQ(logged(QStringLiteral("tls")).size(), 4) << simLog().toStdString();
    EXPECT_TRUE(logged(QStringLiteral("tcp")).isEmpty()) << simLog().toStdString();
}

// The passcode is the right one and the TLS service is up, so the missing --reader-ca is the only
// reason left for the failure.
TEST_F(ReaderEndToEnd, UntrustedOrMissingTlsServiceFails)
{
    startSimulator({QStringLiteral("--usb-password"), QStringLiteral("2468")});
    // Without the reader's authority the certificate is not trusted and the passcode is never sent.
    const auto untrusted = readerctl({QStringLiteral("usb-unlock"), QStringLiteral("2468")});
    EXPECT_EQ(untrusted.exitCode, 1) << show(untrusted);
    const auto status = readerctl({QStringLiteral("usb-status")});
    EXPECT_EQ(status.exitCode, 1) << show(status);
    // A status that could not be fetched is printed as -1, together with exit code 1, so it cannot
    // be mistaken for the values 1 and 2 of a real answer.
    EXPECT_EQ(status.out, QStringLiteral("-1\n"));
    EXPECT_TRUE(logged(QStringLiteral("tls")).isEmpty()) << simLog().toStdString();
    // The right passcode would have moved this to 2, so a 1 shows that the unlock did not take
    // effect.
    EXPECT_EQ(state().value(QStringLiteral("usb")).toObject().value(QStringLiteral("status")).toInt(), 1);
}

// The authority is given here, so the channel itself is trusted. Only the reply to the matching
// command comes in pieces, and the part that is read first does not make a usable status.
TEST_F(ReaderEndToEnd, SplitTlsReplyIsReadUpToItsFirstRecord)
{
    startSimulator({QStringLiteral("--usb-password"), QStringLiteral("2468"), QStringLiteral("--split"),
        QStringLiteral("20"), QStringLiteral("--fault-match"), QStringLiteral("security_usb_status")});
    const auto r = readerctl(
        {QStringLiteral("--reader-ca"), path(QStringLiteral("ca/ca.pem")), QStringLiteral("usb-status")});
    EXPECT_EQ(r.exitCode, 1) << show(r);
    EXPECT_EQ(r.out, QStringLiteral("-1\n"));
    // One tls entry shows that the command did reach the simulator, so the -1 comes from reading
    // the reply and not from a refused connection.
    EXPECT_EQ(logged(QStringLiteral("tls")).size(), 1) << simLog().toStdString();
}

// With the authority and the right passcode given, the unlock must still end in exit code 1 when
// nothing serves TLS.
TEST_F(ReaderEndToEnd, ReaderWithoutTlsService)
{
    startSimulator({QStringLiteral("--no-tls")});
    const auto r = readerctl({QStringLiteral("--reader-ca"), path(QStringLiteral("ca/ca.pem")),
        QStringLiteral("usb-unlock"), QStringLiteral("2468")});
    EXPECT_EQ(r.exitCode, 1) << show(r);
}

TEST_F(ReaderEndToEnd, StorageIsServedOverWebDavWithBasicAuthentication)
{
    // Root inside a user namespace is not the host's root, so this test cannot run there.
    // GTEST_SKIP returns from the test body, and nothing below is set up.
    if (m_net->usesUserNamespace())
        GTEST_SKIP() << "Apache serves the reader's storage only when the test runs as the host's root";
    const QString root = path(QStringLiteral("storage"));
    // The path below the WebDAV root is also the path in the URL: usb1/hello.txt is fetched as
    // /usb1/hello.txt.
    ASSERT_TRUE(TestSupport::writeFile(root + QStringLiteral("/usb1/hello.txt"), "hello reader"));
    startSimulator({QStringLiteral("--webdav-root"), root, QStringLiteral("--webdav-user"),
        QStringLiteral("admin"), QStringLiteral("--webdav-password"), QStringLiteral("s3cret"),
        QStringLiteral("--webdav-state"), path(QStringLiteral("apache"))});
    // The -w option prints a newline and the status code after the body, so one string carries
    // both: "hello reader" served with 200 gives "hello reader\n200". The --noproxy option keeps a
    // proxy set in the environment from taking the request.
    auto curl = [&](const QStringList &extra) {
        return m_net->run(TestNetwork::Phone, QStringLiteral("curl"),
            QStringList {QStringLiteral("-s"), QStringLiteral("--noproxy"), QStringLiteral("*"),
                QStringLiteral("-w"), QStringLiteral("\n%{http_code}")} +
                extra + QStringList {QStringLiteral("http://198.18.0.2:8080/usb1/hello.txt")});
    };
    // Only the end of the output is compared for refused requests, since the body of the server's
    // error page is not fixed.
    const auto anonymous = curl({});
    EXPECT_TRUE(anonymous.out.endsWith(QStringLiteral("\n401"))) << show(anonymous);
    const auto wrong = curl({QStringLiteral("-u"), QStringLiteral("admin:nope")});
    EXPECT_TRUE(wrong.out.endsWith(QStringLiteral("\n401"))) << show(wrong);
    const auto good = curl({QStringLiteral("-u"), QStringLiteral("admin:s3cret")});
    EXPECT_EQ(good.out, QStringLiteral("hello reader\n200")) << show(good);
    // Apache's requests join the simulator's log.
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        // The log is read anew on each poll, because the entry may arrive after curl has ended.
        // The two refused requests do not match, as the text asks for the user admin and status
        // 200, so exactly one line is left.
        return logged(QStringLiteral("http"))
                   .filter(
                       QStringLiteral("198.18.0.1 -> 198.18.0.2 admin \"GET /usb1/hello.txt HTTP/1.1\" 200"))
                   .size() == 1;
    })) << simLog().toStdString();
}

TEST_F(ReaderEndToEnd, FirmwareImageUploadedToAVolumeIsInstalledAtReboot)
{
    if (m_net->usesUserNamespace())
        GTEST_SKIP() << "Apache serves the reader's storage only when the test runs as the host's root";
    const QString root = path(QStringLiteral("storage"));
    // The folder must exist before the upload: a WebDAV PUT does not create missing parent
    // folders.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/usb1")));
    ASSERT_TRUE(TestSupport::writeFile(path(QStringLiteral("zkwG2_v2.0.0.6.bin")), "stand-in image"));
    startSimulator({QStringLiteral("--version"), QStringLiteral("2.0.0.1"), QStringLiteral("--webdav-root"),
        root, QStringLiteral("--webdav-state"), path(QStringLiteral("apache"))});

    // The -T option uploads the file with PUT. The response body goes to /dev/null, so the output
    // is the bare status code, and 201 means that a new file was created.
    const auto put = m_net->run(TestNetwork::Phone, QStringLiteral("curl"),
        {QStringLiteral("-s"), QStringLiteral("--noproxy"), QStringLiteral("*"), QStringLiteral("-o"),
            QStringLiteral("/dev/null"), QStringLiteral("-w"), QStringLiteral("%{http_code}"),
            QStringLiteral("-T"), path(QStringLiteral("zkwG2_v2.0.0.6.bin")),
            QStringLiteral("http://198.18.0.2:8080/usb1/zkwG2_v2.0.0.6.bin")});
    ASSERT_EQ(put.out, QStringLiteral("201")) << show(put);
    EXPECT_EQ(readerctl({QStringLiteral("get"), QStringLiteral("firmware_version")}).out,
        QStringLiteral("firmware_version=2.0.0.1\n"));

    ASSERT_EQ(readerctl({QStringLiteral("set"), QStringLiteral("reboot=1")}).exitCode, 0);
    const auto after = readerctl({QStringLiteral("get"), QStringLiteral("firmware_version")});
    EXPECT_EQ(after.out, QStringLiteral("firmware_version=2.0.0.6\n")) << show(after);
    // The image is gone from the volume once it has been installed.
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/usb1/zkwG2_v2.0.0.6.bin")));
}
