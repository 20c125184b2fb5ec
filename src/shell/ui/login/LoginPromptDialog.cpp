/*
 * Asks for a password and hands the result to a callback that runs at most once. The two buttons
 * and reject() go through deliver, which closes the dialog and then calls m_answer; the destructor
 * steps in when the dialog dies unanswered. Each path empties m_answer with std::exchange before
 * calling it, so a callback that leads back into the dialog finds nothing left to call.
 */
#include "shell/ui/login/LoginPromptDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginPromptDialog::LoginPromptDialog(
    const LoginPrompt::Request &request, LoginPrompt::Answer answer, QWidget *parent)
    : QDialog(parent), m_request(request), m_answer(std::move(answer))
{
    setObjectName(QString::fromLatin1(ObjectName));
    // The dialog deletes itself once closed, so whoever opened it must not delete it or keep a
    // plain pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(request.title.isEmpty() ? QApplication::applicationDisplayName() : request.title);
    auto *layout = new QVBoxLayout(this);
    // The label is rich text because of the bold tag, so the title is escaped to show characters
    // such as "<" as they are.
    auto *title = new QLabel(QStringLiteral("<b>%1</b>").arg(request.title.toHtmlEscaped()), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // The message is blank lines that make room above the field.
    const QString message = request.message.trimmed();
    if (!message.isEmpty()) {
        auto *label = new QLabel(message, this);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("zkLoginPassword"));
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    m_field->setPlaceholderText(request.placeholder);
    m_field->setClearButtonEnabled(true);
    m_field->setMinimumWidth(240);
    layout->addWidget(m_field);

    auto *buttons = new QDialogButtonBox(this);
    // The order of request.buttons matters: entry 0 rejects and entry 1 accepts. value() gives an
    // empty caption for an entry that is not there.
    m_cancel = buttons->addButton(request.buttons.value(0), QDialogButtonBox::RejectRole);
    m_connect = buttons->addButton(request.buttons.value(1), QDialogButtonBox::AcceptRole);
    m_connect->setDefault(true);
    layout->addWidget(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] { deliver(false); });
    connect(m_connect, &QPushButton::clicked, this, [this] { deliver(true); });
    m_field->setFocus();
}

LoginPromptDialog::~LoginPromptDialog()
{
    // A pop-up that goes unanswered (its window closed with the application) answers "Cancel", so the
    // request never waits for it.
    if (m_answer)
        std::exchange(m_answer, nullptr)(false, QString());
}

void LoginPromptDialog::withdraw()
{
    // Must come before done(), or the destructor would still find the callback and answer
    // "Cancel".
    m_answer = nullptr;
    done(QDialog::Rejected);
}

void LoginPromptDialog::reject()
{
    // Escape and the window's close button both arrive here through QDialog.
    deliver(false);
}

void LoginPromptDialog::deliver(bool connect)
{
    const QString password = m_field->text();
    // Closed before answering, so that whatever the answer opens is not parented to this pop-up.
    done(connect ? QDialog::Accepted : QDialog::Rejected);
    // done() only schedules the deletion, so the members can still be read here.
    if (auto answer = std::exchange(m_answer, nullptr))
        answer(connect, password);
}
