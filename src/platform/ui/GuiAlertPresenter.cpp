/*
 * Builds message, confirmation and text input alerts as Qt dialogs that delete themselves on
 * close, and reports the user's choice through a callback. The show calls move to the main thread
 * when needed, find a parent window with parentFor(), fill the dialog and open it without
 * blocking. Callbacks receive the caller's tag and the position of the button in the caller's
 * list. The context is watched through a QPointer, so an answer is dropped once its context is
 * destroyed. The property zkAnswered is shared state: answer handlers set it before calling out,
 * and the parent search reads it to pass over alerts about to close.
 */
#include "platform/ui/GuiAlertPresenter.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/ui/WindowHost.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Title in bold as the main text, the message under it; no title shows the message alone.
void fillTexts(QMessageBox *box, const QString &title, const QString &message)
{
    box->setWindowTitle(title.isEmpty() ? QApplication::applicationDisplayName() : title);
    if (title.isEmpty()) {
        box->setText(message);
    } else {
        // The bold tags make this rich text, so the title is escaped to keep characters such as an
        // ampersand literal.
        box->setText(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()));
        box->setInformativeText(message);
    }
}

// An alert whose answer is being delivered closes right after: one opened from that answer goes on
// the window below it, or it would close (and be deleted) with it before anyone saw it.
QWidget *outsideAnsweredAlerts(QWidget *window)
{
    // Each step jumps to the parent's top-level window, so a chain of answered alerts is passed in
    // one call. An answered alert without a parent gives null, and the caller tries its next
    // candidate.
    while (window && window->property("zkAnswered").toBool())
        window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    return window;
}

} // namespace

// Candidates run from the most specific to the most general. A null result is valid and gives an
// alert without a parent.
QWidget *GuiAlertPresenter::parentFor(const QObject *context) const
{
    // The context may be any QObject; the type check is what makes the cast below valid.
    if (context && context->isWidgetType()) {
        if (QWidget *window = outsideAnsweredAlerts(static_cast<const QWidget *>(context)->window()))
            return window;
    }
    if (QWidget *modal = outsideAnsweredAlerts(QApplication::activeModalWidget()))
        return modal;
    if (QWidget *active = outsideAnsweredAlerts(QApplication::activeWindow()))
        return active;
    // Held in a QPointer, so a fallback that was destroyed reads as null and the search goes on.
    if (m_fallback)
        return m_fallback->window();
    if (WindowHost *host = WindowHost::keyHost())
        return host->window();
    return nullptr;
}

void GuiAlertPresenter::showMessage(const QString &message, const QString &title)
{
    // Widgets live on the main thread only; a worker's alert is queued there.
    if (!isMainThread()) {
        // The strings are copied into the queued call, which enters this method again on the main
        // thread.
        runOnMain([this, message, title] { showMessage(message, title); });
        return;
    }
    auto *box = new QMessageBox(parentFor(nullptr));
    box->setObjectName(QString::fromLatin1(AlertObjectName));
    // open() returns at once and no pointer to the box is kept, so closing has to delete it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::AutoText);
    fillTexts(box, title, message);
    box->addButton(localized("OK"), QMessageBox::AcceptRole);
    box->open();
}

void GuiAlertPresenter::showConfirmation(int tag, const QString &title, const QString &message,
    const QStringList &buttons, const QObject *context, Answer answer)
{
    if (!isMainThread()) {
        QPointer<const QObject> guard(context);
        // Tells a call made without a context, which is still shown, from one whose context died
        // while the call was queued, which shows nothing.
        const bool hadContext = context != nullptr;
        runOnMain([=, this] {
            if (!hadContext || guard)
                showConfirmation(tag, title, message, buttons, guard.data(), answer);
        });
        return;
    }
    auto *box = new QMessageBox(parentFor(context));
    box->setObjectName(QString::fromLatin1(AlertObjectName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    fillTexts(box, title, message);
    // One role for every button keeps them in the given order.
    QList<QAbstractButton *> added;
    for (const QString &text : buttons)
        added.append(box->addButton(text, QMessageBox::ActionRole));
    // An empty list still gets one button, so added.first() below is valid and the answer is index
    // 0.
    if (added.isEmpty())
        added.append(box->addButton(localized("OK"), QMessageBox::ActionRole));
    // The first button is the cancel button: Escape and closing the window answer with it.
    box->setEscapeButton(added.first());
    QPointer<const QObject> guard(context);
    const bool hasContext = context != nullptr;
    QObject::connect(box, &QMessageBox::buttonClicked, box, [box, guard, hasContext, tag, added, answer] {
        // Set before the callback runs, so that an alert opened from inside it skips this box when
        // looking for a parent.
        box->setProperty("zkAnswered", true);
        // The index follows the caller's list: with "Cancel" and "Delete", a click on "Delete"
        // gives 1. A button not found gives -1, which qMax turns into 0, the cancel answer.
        const int index = int(added.indexOf(box->clickedButton()));
        if ((hasContext && !guard) || !answer)
            return;
        answer(tag, qMax(0, index));
    });
    box->open();
}

void GuiAlertPresenter::showTextInput(int tag, const QString &title, const QString &message,
    const QString &text, bool secure, const QStringList &buttons, const QObject *context, TextAnswer answer)
{
    // An empty placeholder leaves the field without a hint; the longer overload does all the work.
    showTextInput(tag, title, message, text, QString(), secure, buttons, context, std::move(answer));
}

void GuiAlertPresenter::showTextInput(int tag, const QString &title, const QString &message,
    const QString &text, const QString &placeholder, bool secure, const QStringList &buttons,
    const QObject *context, TextAnswer answer)
{
    // Same hand-over as in showConfirmation(): a context that dies while the call is queued
    // cancels the alert.
    if (!isMainThread()) {
        QPointer<const QObject> guard(context);
        const bool hadContext = context != nullptr;
        runOnMain([=, this] {
            if (!hadContext || guard)
                showTextInput(tag, title, message, text, placeholder, secure, buttons, guard.data(), answer);
        });
        return;
    }
    auto *dialog = new QDialog(parentFor(context));
    // As wide as a phone's alert, so that a window manager's title bar holds the whole title.
    dialog->setMinimumWidth(270);
    dialog->setObjectName(QString::fromLatin1(AlertObjectName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title.isEmpty() ? QApplication::applicationDisplayName() : title);
    auto *layout = new QVBoxLayout(dialog);
    if (!title.isEmpty()) {
        auto *titleLabel = new QLabel(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()), dialog);
        titleLabel->setAlignment(Qt::AlignCenter);
        layout->addWidget(titleLabel);
    }
    if (!message.isEmpty()) {
        auto *messageLabel = new QLabel(message, dialog);
        messageLabel->setWordWrap(true);
        messageLabel->setAlignment(Qt::AlignCenter);
        layout->addWidget(messageLabel);
    }
    auto *field = new QLineEdit(text, dialog);
    field->setObjectName(QStringLiteral("zkAlertField"));
    field->setPlaceholderText(placeholder);
    if (secure) {
        // The echo mode masks the characters on screen, while the hints ask input methods neither
        // to predict nor to store what is typed.
        field->setEchoMode(QLineEdit::Password);
        field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    }
    layout->addWidget(field);

    auto *box = new QDialogButtonBox(dialog);
    QStringList titles = buttons;
    // Guarantees one button, as added.last() below needs a list that is not empty. A single button
    // is both first and last and answers 0.
    if (titles.isEmpty())
        titles.append(localized("OK"));
    QList<QPushButton *> added;
    for (const QString &t : std::as_const(titles))
        added.append(box->addButton(t, QDialogButtonBox::ActionRole));
    layout->addWidget(box);
    // Return answers with the last button (the usual "OK"), Escape or closing with the first.
    added.last()->setDefault(true);

    QPointer<const QObject> guard(context);
    const bool hasContext = context != nullptr;
    // Shared by the buttons and the rejected signal. The zkAnswered check lets only the first of
    // them through, so the callback runs at most once per dialog.
    auto deliver = [dialog, field, guard, hasContext, tag, answer](int index) {
        if (dialog->property("zkAnswered").toBool())
            return;
        dialog->setProperty("zkAnswered", true);
        const QString value = field->text();
        if ((hasContext && !guard) || !answer)
            return;
        answer(tag, index, value);
    };
    for (int i = 0; i < added.size(); ++i) {
        // The answer goes out before done() closes the dialog, while the field can still be read.
        // Finishing as Accepted does not emit rejected, so index 0 is not delivered after index i.
        QObject::connect(added.at(i), &QPushButton::clicked, dialog, [dialog, deliver, i] {
            deliver(i);
            dialog->done(QDialog::Accepted);
        });
    }
    QObject::connect(dialog, &QDialog::rejected, dialog, [deliver] { deliver(0); });
    dialog->open();
    field->setFocus();
}
