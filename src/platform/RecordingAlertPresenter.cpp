/*
 * Stores each alert it is shown as an entry in a list and returns at once, so the asking code goes
 * on without an answer. A test installs the object, runs the code, reads the recorded alerts and
 * then calls answer(), which runs the stored callback on the calling thread. One mutex guards the
 * list.
 */
#include "platform/RecordingAlertPresenter.h"

RecordingAlertPresenter::~RecordingAlertPresenter()
{
    // A presenter installed after this one stays in place. The presenter that was current before
    // install() is not remembered, so it does not come back.
    if (AlertPresenter::current() == this)
        AlertPresenter::setCurrent(nullptr);
}

void RecordingAlertPresenter::install()
{
    AlertPresenter::setCurrent(this);
}

void RecordingAlertPresenter::record(Entry entry)
{
    std::lock_guard lock(m_mutex);
    m_entries.append(std::move(entry));
}

void RecordingAlertPresenter::showMessage(const QString &message, const QString &title)
{
    Entry entry;
    entry.alert.kind = Kind::Message;
    entry.alert.title = title;
    entry.alert.message = message;
    entry.alert.buttons = {QStringLiteral("OK")};
    record(std::move(entry));
}

void RecordingAlertPresenter::showConfirmation(int tag, const QString &title, const QString &message,
    const QStringList &buttons, const QObject *context, Answer answer)
{
    Entry entry;
    entry.alert = {Kind::Confirmation, tag, title, message, {}, false, buttons};
    // A QPointer reads null both when no context was given and when the context has been
    // destroyed. This flag tells the two apart, so an alert without a context can still be
    // answered.
    entry.hasContext = context != nullptr;
    entry.context = context;
    entry.answer = std::move(answer);
    record(std::move(entry));
}

void RecordingAlertPresenter::showTextInput(int tag, const QString &title, const QString &message,
    const QString &text, bool secure, const QStringList &buttons, const QObject *context, TextAnswer answer)
{
    Entry entry;
    entry.alert = {Kind::TextInput, tag, title, message, text, secure, buttons};
    entry.hasContext = context != nullptr;
    entry.context = context;
    entry.textAnswer = std::move(answer);
    record(std::move(entry));
}

QList<RecordingAlertPresenter::Alert> RecordingAlertPresenter::alerts() const
{
    std::lock_guard lock(m_mutex);
    QList<Alert> result;
    for (const Entry &entry : m_entries)
        result.append(entry.alert);
    return result;
}

int RecordingAlertPresenter::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

RecordingAlertPresenter::Alert RecordingAlertPresenter::last() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.isEmpty() ? Alert {} : m_entries.constLast().alert;
}

void RecordingAlertPresenter::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

bool RecordingAlertPresenter::answer(int index, int buttonIndex, const QString &text)
{
    Answer answer;
    TextAnswer textAnswer;
    int tag = 0;
    {
        std::lock_guard lock(m_mutex);
        if (index < 0 || index >= m_entries.size())
            return false;
        Entry &entry = m_entries[index];
        if (entry.answered || (entry.hasContext && entry.context.isNull()))
            return false;
        // Set under the lock and before the callback runs, so a second or nested answer() for the
        // same index gets false.
        entry.answered = true;
        // Copied out, because a callback that shows another alert or calls clear() changes
        // m_entries and would leave the reference dangling.
        answer = entry.answer;
        textAnswer = entry.textAnswer;
        tag = entry.alert.tag;
    }
    // Called without the lock: an answer often shows the next alert.
    if (answer) {
        answer(tag, buttonIndex);
        return true;
    }
    if (textAnswer) {
        textAnswer(tag, buttonIndex, text);
        return true;
    }
    return false;
}

bool RecordingAlertPresenter::answerLast(int buttonIndex, const QString &text)
{
    int index;
    {
        std::lock_guard lock(m_mutex);
        // An empty list gives -1, which answer() turns down. The lock ends with this block because
        // answer() takes the same non-recursive mutex.
        index = int(m_entries.size()) - 1;
    }
    return answer(index, buttonIndex, text);
}
