/*
 * Gives tests a screen that logs its life cycle and a helper that turns an expected sequence into
 * a list to compare with that log.
 */
#pragma once

#include "platform/ui/ViewController.h"

#include <QStringList>
#include <ostream>

// A screen that writes every callback it gets, as "name:event", into a shared log.
class RecordingController : public ViewController
{
public:
    // The name doubles as the title, so a dialog's window title can be checked against it.
    RecordingController(const QString &name, QStringList *log) : m_name(name), m_log(log) { setTitle(name); }

    int loads = 0;

protected:
    void viewDidLoad() override
    {
        ++loads;
        m_log->append(m_name + QStringLiteral(":load"));
    }
    void viewWillAppear(bool) override { m_log->append(m_name + QStringLiteral(":willAppear")); }
    void viewDidAppear(bool) override { m_log->append(m_name + QStringLiteral(":didAppear")); }
    void viewWillDisappear(bool) override { m_log->append(m_name + QStringLiteral(":willDisappear")); }
    void viewDidDisappear(bool) override { m_log->append(m_name + QStringLiteral(":didDisappear")); }

private:
    QString m_name;
    // Not owned; has to outlive the controller, because each callback writes through it.
    QStringList *m_log;
};

// Turns "H:load S:load" into two entries; extra spaces add none.
inline QStringList splitLog(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Readable failure output for texts and logs.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
