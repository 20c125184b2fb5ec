/*
 * Runs the openssl command line tool to create a test certificate authority in a folder and to
 * sign one server certificate per reader address. Issuing first ensures the authority exists, then
 * makes a key and signing request, and signs that with the authority's key. Finished files stay in
 * the folder and are reused by later calls. A lock file in the same folder serialises both steps
 * between processes.
 */
#include "TestCa.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>

namespace {

// Blocks until the tool ends, for at most 60 seconds. A failed start and a timeout both make
// waitForFinished return false, and a crash is told apart from a non-zero exit code. Stderr is
// merged into stdout so that the tool's own message ends up in the error text.
bool openssl(const QStringList &args, QString *error)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("openssl %1 failed: %2")
                     .arg(args.value(0), QString::fromLocal8Bit(p.readAll()).trimmed());
        return false;
    }
    return true;
}

} // namespace

namespace TestCa {

bool ensure(const QString &dir, QString *error)
{
    // Must come before the lock, whose file lives in this folder. An existing folder counts as
    // success.
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create %1").arg(dir);
        return false;
    }
    // Several simulators may share one authority; only the first one creates it.
    QLockFile lock(dir + QStringLiteral("/.ca.lock"));
    lock.lock();
    const QString cert = dir + QStringLiteral("/ca.pem");
    const QString key = dir + QStringLiteral("/ca.key");
    // Tested only with the lock held, so a process that had to wait finds the finished pair. A
    // certificate or key on its own does not count, and both are made anew.
    if (QFile::exists(cert) && QFile::exists(key))
        return true;
    return openssl(
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
            QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"),
            QStringLiteral("/CN=Zembrik Reader Test CA"), QStringLiteral("-addext"),
            QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
            QStringLiteral("keyUsage=critical,keyCertSign,cRLSign"), QStringLiteral("-keyout"), key,
            QStringLiteral("-out"), cert},
        error);
}

bool issue(
    const QString &dir, const QHostAddress &address, QString *certPath, QString *keyPath, QString *error)
{
    // Runs before this function takes the lock: ensure locks the same file and releases it on
    // return, so calling it with the lock held would wait on ourselves.
    if (!ensure(dir, error))
        return false;
    QLockFile lock(dir + QStringLiteral("/.ca.lock"));
    lock.lock();
    const QString ip = address.toString();
    const QString base = dir + QStringLiteral("/reader-") + ip;
    *certPath = base + QStringLiteral(".pem");
    *keyPath = base + QStringLiteral(".key");
    if (QFile::exists(*certPath) && QFile::exists(*keyPath))
        return true;

    const QString csr = base + QStringLiteral(".csr");
    const QString ext = base + QStringLiteral(".ext");
    QFile extFile(ext);
    if (!extFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write %1").arg(ext);
        return false;
    }
    extFile.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\nsubjectAltName=IP:" +
        ip.toLatin1() + "\n");
    // Closing flushes the text to disk before openssl reads the file.
    extFile.close();
    // The second command reads the request written by the first, so it runs only when that
    // succeeded.
    const bool ok = openssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"),
                                QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                                QStringLiteral("-subj"), QStringLiteral("/CN=") + ip,
                                QStringLiteral("-keyout"), *keyPath, QStringLiteral("-out"), csr},
                        error) &&
        openssl(
            {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr,
                QStringLiteral("-CA"), dir + QStringLiteral("/ca.pem"), QStringLiteral("-CAkey"),
                dir + QStringLiteral("/ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-days"),
                QStringLiteral("30"), QStringLiteral("-extfile"), ext, QStringLiteral("-out"), *certPath},
            error);
    QFile::remove(csr);
    QFile::remove(ext);
    if (!ok) {
        // Half-made output would otherwise pass the existence test of the next call and be reused.
        QFile::remove(*certPath);
        QFile::remove(*keyPath);
    }
    return ok;
}

} // namespace TestCa
