#pragma once

#include <QProcess>
#include <QString>
#include <memory>

// A private Xvfb on a free display, ended with the object (or with the test process).
class XServer
{
public:
    // Answers nullptr and says why when no X server can start here.
    static std::unique_ptr<XServer> start(QString *whyNot);
    ~XServer();

    // ":N"
    QString display() const { return m_display; }

private:
    XServer() = default;
    QProcess m_process;
    QString m_display;
};
