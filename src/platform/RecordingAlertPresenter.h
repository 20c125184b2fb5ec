#pragma once

#include "platform/Alerts.h"

#include <QList>
#include <mutex>

// A test double that records every alert and lets the test answer one later. An answer reaches
// the code that asked only while the alert's context object still exists.
class RecordingAlertPresenter : public AlertPresenter
{
public:
    enum class Kind { Message, Confirmation, TextInput };

    struct Alert
    {
        Kind kind = Kind::Message;
        int tag = 0;
        QString title;
        QString message;
        QString text; // the initial text of a text input
        bool secure = false;
        QStringList buttons;
    };

    RecordingAlertPresenter() = default;
    // Uninstalls itself when it is still the current presenter.
    ~RecordingAlertPresenter() override;
    RecordingAlertPresenter(const RecordingAlertPresenter &) = delete;
    RecordingAlertPresenter &operator=(const RecordingAlertPresenter &) = delete;

    // Makes this the current presenter.
    void install();

    void showMessage(const QString &message, const QString &title) override;
    void showConfirmation(int tag, const QString &title, const QString &message, const QStringList &buttons,
        const QObject *context, Answer answer) override;
    void showTextInput(int tag, const QString &title, const QString &message, const QString &text,
        bool secure, const QStringList &buttons, const QObject *context, TextAnswer answer) override;

    QList<Alert> alerts() const;
    int count() const;
    // The most recent alert; a default Alert when none was shown.
    Alert last() const;
    void clear();

    // Answers the alert at `index` (each alert once). True when an answer was delivered: false for a
    // message, an unknown or already answered index, or a context that has gone.
    bool answer(int index, int buttonIndex, const QString &text = {});
    bool answerLast(int buttonIndex, const QString &text = {});

private:
    struct Entry
    {
        Alert alert;
        bool hasContext = false;
        QPointer<const QObject> context;
        Answer answer;
        TextAnswer textAnswer;
        bool answered = false;
    };
    void record(Entry entry);

    mutable std::mutex m_mutex;
    QList<Entry> m_entries;
};
