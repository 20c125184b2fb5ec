/*
 * Launches Xvfb as a child process and learns its display number from the child's standard output.
 * start() hands out an object only once that number is parsed; an earlier failure fills whyNot and
 * drops the half-built server, whose destructor ends whatever was already running.
 */
#include "XServer.h"

#include <QStandardPaths>
#include <csignal>
#include <sys/prctl.h>

std::unique_ptr<XServer> XServer::start(QString *whyNot)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        *whyNot = QStringLiteral("Xvfb is not installed (package xvfb)");
        return nullptr;
    }
    std::unique_ptr<XServer> server(new XServer);
    // Runs in the child before Xvfb is executed: the kernel then kills it when its parent dies, so
    // a crashed test that never reaches the destructor leaves no server behind.
    server->m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    server->m_process.setStandardErrorFile(QProcess::nullDevice());
    // The server picks a free display itself and writes its number on the given descriptor.
    server->m_process.start(xvfb,
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
            QStringLiteral("-dpi"), QStringLiteral("96"), QStringLiteral("-noreset")});
    if (!server->m_process.waitForStarted(10000)) {
        *whyNot = QStringLiteral("Xvfb did not start: %1").arg(server->m_process.errorString());
        return nullptr;
    }
    QByteArray number;
    // The number may arrive in pieces, so reading goes on up to its newline. A timeout or an exit
    // also ends the loop, and empty output then fails toInt().
    while (!number.contains('\n') && server->m_process.waitForReadyRead(20000))
        number += server->m_process.readAllStandardOutput();
    bool ok = false;
    const int display = number.trimmed().toInt(&ok);
    if (!ok) {
        *whyNot = QStringLiteral("Xvfb gave no display number (%1)").arg(server->m_process.errorString());
        return nullptr;
    }
    server->m_display = QStringLiteral(":%1").arg(display);
    return server;
}

XServer::~XServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}
