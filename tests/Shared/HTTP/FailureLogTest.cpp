/*
 * Checks that failed requests are logged without giving away the credentials they carried. A
 * scripted server answers each request with 401 while one password lies in the cache and another
 * is queued as the user's reply to the prompt. A listing and a download then run on a worker, and
 * the captured log is searched. The test also proves that both passwords were sent, as their
 * absence from the log would otherwise mean nothing.
 */
#include "support/HttpTestSupport.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/HTTP/HTTPClient.h"
#include "Shared/HTTP/WebDAVClient.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

using HttpTestSupport::onWorker;
using Reply = ScriptedServer::Reply;
using Request = ScriptedServer::Request;

// Failed requests leave one line each in the log, naming the method and the address and never a
// credential.
TEST_F(HttpTest, FailedAuthenticatedRequestsLogNoSecret)
{
    // Two different passwords, so that each can be told apart in the requests and in the log.
    const QString cached = QStringLiteral("cached-Pw-41");
    const QString typed = QStringLiteral("typed-Pw-77");
    ScriptedServer reader([](const Request &) {
        return Reply {ScriptedServer::response(401, "no", {{"WWW-Authenticate", "Basic realm=\"Zembrik\""}})};
    });
    ASSERT_TRUE(reader.isListening());
    useReader(reader.baseUrl());
    CredentialCache::store(CredentialCache::hostKey(reader.baseUrl()), {QStringLiteral("admin"), cached});
    m_prompt.push(true, typed);

    const LogCapture log;
    // Both start as true, so a false afterwards shows that the call ran and failed.
    bool listed = true;
    bool downloaded = true;
    onWorker([&] {
        WebDAVClient client;
        FileItemList list;
        listed = client.listDir(itemUrl(QStringLiteral("/Private/")), list);
        QNetworkRequest get(QUrl(reader.baseUrl() + QStringLiteral("/Private/letter.pdf")));
        CredentialCache::apply(get);
        HTTPClient download(get, localPath(QStringLiteral("letter.pdf")));
        downloaded = download.waitForCompleted();
    });
    EXPECT_FALSE(listed);
    EXPECT_FALSE(downloaded);

    // The credentials did go out, so a careless line could have held them.
    QSet<QByteArray> sent;
    // The set folds repeated headers into one; what matters is which credentials went out, not how
    // often.
    for (const Request &request : reader.requests())
        sent << request.header("Authorization");
    const QByteArray cachedAuth = "Basic " + (QByteArrayLiteral("admin:") + cached.toUtf8()).toBase64();
    const QByteArray typedAuth = "Basic " + (QByteArrayLiteral("admin:") + typed.toUtf8()).toBase64();
    EXPECT_TRUE(sent.contains(cachedAuth));
    EXPECT_TRUE(sent.contains(typedAuth));

    const QStringList lines = log.lines("zk.http");
    // Exactly one line is wanted, however many attempts the listing took.
    EXPECT_EQ(lines.filter(QStringLiteral("PROPFIND")).filter(QStringLiteral("/Private/")).size(), 1)
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("GET")).filter(QStringLiteral("/Private/letter.pdf")).size(), 1)
        << lines.join(u'\n').toStdString();
    const QString all = log.all();
    // The search covers the whole log, not just "zk.http". mid(6) strips "Basic ", so the encoded
    // credentials are found even when logged alone, and the header's name must not appear either.
    for (const QString &secret : {cached, typed, QString::fromLatin1(cachedAuth.mid(6)),
             QString::fromLatin1(typedAuth.mid(6)), QStringLiteral("Authorization")})
        EXPECT_FALSE(all.contains(secret, Qt::CaseInsensitive)) << secret.toStdString();
}
