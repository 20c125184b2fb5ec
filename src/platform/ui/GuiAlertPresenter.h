#pragma once

#include "platform/Alerts.h"

#include <QPointer>
#include <QWidget>

class QDialog;

// Alerts as window-modal message boxes and a small input dialog, opened with open() so nothing
// blocks; the answer comes from the dialog's finished signal, only while the context lives.
class GuiAlertPresenter : public AlertPresenter
{
public:
    GuiAlertPresenter() = default;
    ~GuiAlertPresenter() override = default;

    void showMessage(const QString &message, const QString &title) override;
    void showConfirmation(int tag, const QString &title, const QString &message, const QStringList &buttons,
        const QObject *context, Answer answer) override;
    void showTextInput(int tag, const QString &title, const QString &message, const QString &text,
        bool secure, const QStringList &buttons, const QObject *context, TextAnswer answer) override;
    void showTextInput(int tag, const QString &title, const QString &message, const QString &text,
        const QString &placeholder, bool secure, const QStringList &buttons, const QObject *context,
        TextAnswer answer) override;

    // The window alerts attach to when the context is no widget: the active modal window, the active
    // window, or the given fallback.
    void setFallbackParent(QWidget *parent) { m_fallback = parent; }

    // Object name of the alert dialogs, for tests and styling.
    static constexpr const char *AlertObjectName = "zkAlert";

private:
    QWidget *parentFor(const QObject *context) const;

    QPointer<QWidget> m_fallback;
};
