#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into an orderly quit of the event loop: the handler only writes a byte
// to a pipe, and the notifier on its other end emits quitRequested() on the main thread.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    // Restores the default actions of both signals.
    ~QuitSignals() override;

    bool isActive() const { return m_notifier != nullptr; }
    // The last signal received, 0 before any.
    int lastSignal() const { return m_lastSignal; }

signals:
    void quitRequested(int signal);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    int m_lastSignal = 0;
};
