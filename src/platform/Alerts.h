#pragma once

#include "platform/Installable.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

// Non-blocking alerts. Core code asks through this interface; the GUI implements it and
// tests install a capturing double. Answers arrive later on the main thread, and only while
// the `context` object still exists.
class AlertPresenter : public Installable<AlertPresenter>
{
public:
    virtual ~AlertPresenter() = default;

    // One-button message ("OK"). Empty title: no title.
    virtual void showMessage(const QString &message, const QString &title) = 0;

    // Buttons in order; the answer gets the alert's tag and the tapped button's index.
    using Answer = std::function<void(int tag, int buttonIndex)>;
    virtual void showConfirmation(int tag, const QString &title, const QString &message,
        const QStringList &buttons, const QObject *context, Answer answer) = 0;

    // Text input (secure hides the text); index 0 is the first button.
    using TextAnswer = std::function<void(int tag, int buttonIndex, const QString &text)>;
    virtual void showTextInput(int tag, const QString &title, const QString &message, const QString &text,
        bool secure, const QStringList &buttons, const QObject *context, TextAnswer answer) = 0;
    // The same with a hint shown in the empty field; a presenter without hints shows none.
    virtual void showTextInput(int tag, const QString &title, const QString &message, const QString &text,
        const QString &placeholder, bool secure, const QStringList &buttons, const QObject *context,
        TextAnswer answer)
    {
        Q_UNUSED(placeholder);
        showTextInput(tag, title, message, text, secure, buttons, context, std::move(answer));
    }
};
// Until the GUI installs its presenter, a silent one: alerts go nowhere and are never answered.
template<>
AlertPresenter *Installable<AlertPresenter>::fallback();
