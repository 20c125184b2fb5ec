/*
 * Exercises CredentialStore against the running secret service and, in a child process, against a
 * bus address that nobody serves. Network passwords are written and read through the store itself,
 * while the internet password is placed with libsecret directly and then looked up through the
 * store. The keyring tests skip without a session bus, and their random suffixes stop items from
 * earlier runs from matching. libsecret comes before the Qt headers because GLib headers use
 * identifiers such as signals, which Qt defines as macros.
 */
#include <libsecret/secret.h>

#include "platform/CredentialStore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

bool hasSessionBus()
{
    return qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
}

QString uniqueSuffix()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Internet-password items are written by other tools, never by the application; the test plays that part.
bool storeInternetItem(
    const QString &server, const QString &account, const QString &domain, const QString &password)
{
    // Zero-initialising the schema leaves the name of the fourth attribute null, which is how
    // libsecret finds the end of the list.
    SecretSchema schema {};
    schema.name = "org.zembrik.Wireless.InternetPassword";
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {"server", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[2] = {"security-domain", SECRET_SCHEMA_ATTRIBUTE_STRING};
    GError *error = nullptr;
    // The byte arrays from toUtf8() live until the end of this full expression, so their pointers
    // stay valid for the whole synchronous call. The last nullptr ends the pairs of attribute name
    // and value.
    const gboolean ok = secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "zembrik test item",
        password.toUtf8().constData(), nullptr, &error, "server", server.toUtf8().constData(), "account",
        account.toUtf8().constData(), "security-domain", domain.toUtf8().constData(), nullptr);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return false;
    }
    return ok;
}

// A macro rather than a function because GTEST_SKIP returns from the function it stands in; inside
// a helper it would leave the helper and let the test body go on.
#define REQUIRE_SECRET_SERVICE()                                                                             \
    if (!hasSessionBus())                                                                                    \
    GTEST_SKIP() << "no D-Bus session (DBUS_SESSION_BUS_ADDRESS unset): run under scripts/in-session"

} // namespace

TEST(CredentialStore, NetworkPasswordsRoundTripThroughTheKeyring)
{
    REQUIRE_SECRET_SERVICE();
    CredentialStore *store = CredentialStore::current();
    const QString network = QStringLiteral("Café Wi-Fi \"5G\" ") + uniqueSuffix();
    const QString other = QStringLiteral("zk-other-") + uniqueSuffix();

    ASSERT_TRUE(store->storeNetworkPassword(network, QStringLiteral("pass wörd 🔑")));
    ASSERT_TRUE(store->storeNetworkPassword(other, QString()));
    QMap<QString, QString> all = store->networkPasswords();
    EXPECT_EQ(all.value(network), QStringLiteral("pass wörd 🔑"));
    // value() gives an empty string for a missing key too, so contains() is what proves that an
    // item with an empty password is listed.
    ASSERT_TRUE(all.contains(other));
    EXPECT_EQ(all.value(other), QString());

    // Storing again replaces the item instead of adding a second one.
    ASSERT_TRUE(store->storeNetworkPassword(network, QStringLiteral("changed")));
    all = store->networkPasswords();
    EXPECT_EQ(all.value(network), QStringLiteral("changed"));
}

TEST(CredentialStore, FindsInternetPasswordsByServerOnly)
{
    REQUIRE_SECRET_SERVICE();
    CredentialStore *store = CredentialStore::current();
    const QString server = QStringLiteral("WebDAV_http://198.18.0.9:8080/") + uniqueSuffix();
    ASSERT_TRUE(
        storeInternetItem(server, QStringLiteral("admin"), QStringLiteral("ZKW"), QStringLiteral("s3cr€t")));

    const auto found = store->findInternetPassword(server);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->account, QStringLiteral("admin"));
    EXPECT_EQ(found->securityDomain, QStringLiteral("ZKW"));
    ASSERT_TRUE(found->password.has_value());
    EXPECT_EQ(*found->password, QStringLiteral("s3cr€t"));

    // One character more and one character less must both miss, which rules out matching by
    // prefix.
    EXPECT_FALSE(store->findInternetPassword(server + QStringLiteral("x")).has_value());
    EXPECT_FALSE(store->findInternetPassword(server.left(server.size() - 1)).has_value());
}

// Runs itself in a child whose session bus does not exist: the store must answer empty, not fall back.
TEST(CredentialStore, AnswersEmptyWhenNoSecretServiceIsReachable)
{
    // Set by the parent branch below. The child checks the store and returns here, so it does not
    // start a child of its own.
    if (qEnvironmentVariableIsSet("ZK_CREDENTIAL_CHILD")) {
        CredentialStore *store = CredentialStore::current();
        EXPECT_FALSE(store->storeNetworkPassword(QStringLiteral("net"), QStringLiteral("pw")));
        EXPECT_TRUE(store->networkPasswords().isEmpty());
        EXPECT_FALSE(store->findInternetPassword(QStringLiteral("WebDAV_x")).has_value());
        return;
    }
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZK_CREDENTIAL_CHILD"), QStringLiteral("1"));
    // No socket exists at this path in the fresh directory, so connecting fails. The runtime
    // directory and the display are changed as well because D-Bus clients can look for a bus
    // through them.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + scratch.filePath(QStringLiteral("no-bus")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch.path());
    env.insert(QStringLiteral("HOME"), scratch.path());
    env.remove(QStringLiteral("DISPLAY"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=CredentialStore.AnswersEmptyWhenNoSecretServiceIsReachable")});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    // A filter that matches no test also exits with 0, so the summary line is needed to prove that
    // the child ran its one test.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}
