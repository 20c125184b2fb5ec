/*
 * Runs an Apache server for tests by calling a start and a stop script as child processes. The
 * constructor prepares a temporary folder, start() picks a port and hands root, state folder and
 * options to the script, and stop() passes the same state folder back to name the server to end.
 * m_running ties these together: it is set only after the start script succeeds, and stop() does
 * nothing without it.
 */
#include "ApacheServer.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>

namespace {

// Binding to port 0 lets the system choose a free port. The probe closes on return, so the number
// is free but not reserved; 0 means that listening failed.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

ApacheServer::ApacheServer() : ApacheServer(Options {}) { }

ApacheServer::ApacheServer(Options options) : m_options(std::move(options))
{
    m_root = m_base.path() + QStringLiteral("/root");
    m_state = m_base.path() + QStringLiteral("/state");
    QDir().mkpath(m_root);
    // The server runs as another user when the tests run as root: it must reach its folders.
    QFile::setPermissions(m_base.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

ApacheServer::~ApacheServer()
{
    // This runs before the members are destroyed, so the server is stopped while m_base still
    // holds its folders.
    stop();
}

QString ApacheServer::scriptDir()
{
    return QStringLiteral(ZK_SOURCE_DIR "/tools/apache-dav");
}

bool ApacheServer::start()
{
    // Another process may take the probed port before httpd binds it: try a few.
    for (int attempt = 0; attempt < 5 && !m_running; ++attempt) {
        // Each attempt probes again, so a port lost to another process is not tried again on
        // purpose.
        m_port = freePort();
        QStringList args {QStringLiteral("--root"), m_root, QStringLiteral("--listen"),
            QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("--state"), m_state,
            QStringLiteral("--directory-slash"),
            m_options.directorySlash ? QStringLiteral("on") : QStringLiteral("off")};
        if (!m_options.auth.isEmpty())
            args << QStringLiteral("--auth") << m_options.auth;
        QProcess process;
        process.start(scriptDir() + QStringLiteral("/start-apache"), args);
        // The wait is for the script, not for httpd, so the script has to return while the server
        // keeps running.
        if (!process.waitForFinished(30000)) {
            process.kill();
            // The second wait collects the killed process, so that exitStatus() below reports a
            // crash and the attempt counts as failed.
            process.waitForFinished();
        }
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            m_running = true;
        else
            m_error = QString::fromUtf8(process.readAllStandardError());
    }
    return m_running;
}

void ApacheServer::stop()
{
    if (!m_running)
        return;
    // execute() blocks until the script ends.
    QProcess::execute(scriptDir() + QStringLiteral("/stop-apache"), {QStringLiteral("--fast"), m_state});
    m_running = false;
}

QString ApacheServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

bool ApacheServer::addFile(const QString &relativePath, const QByteArray &data) const
{
    return TestSupport::writeFile(pathOf(relativePath), data);
}

bool ApacheServer::addFolder(const QString &relativePath) const
{
    return QDir().mkpath(pathOf(relativePath));
}
