/*
 * Builds the edit field shared by the settings forms and shows the messages that follow a set
 * command.
 */
#include "admin/ui/FormField.h"

#include "Shared/Setting/Setting.h"
#include "Shared/Setting/Utilities.h"
#include "platform/Localization.h"
#include "platform/ui/NavigationController.h"

// With no parent given, the caller owns the field until a row or layout takes it in.
QLineEdit *makeFormField(const QString &placeholder, bool secure, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setClearButtonEnabled(true);
    field->setFrame(false);
    field->setFixedHeight(20);
    if (secure)
        field->setEchoMode(QLineEdit::Password);
    QFont font = field->font();
    font.setPixelSize(14);
    field->setFont(font);
    QPalette palette = field->palette();
    // The fallback covers a colour string that does not parse.
    palette.setColor(QPalette::Text, colorWithString(QStringLiteral("999999")).value_or(Qt::gray));
    field->setPalette(palette);
    return field;
}

void showReconnectMessageFrom(NavigationController *navigation)
{
    if (navigation && navigation->presentingViewController()) {
        // Shown from the completion callback, once the sheet has gone; without a presented sheet
        // the message comes at once.
        navigation->dismiss(true, [] { Setting::showReconnectMessage(); });
        return;
    }
    Setting::showReconnectMessage();
}

void showCommandRefused()
{
    Setting::showMessage(localized("The reader did not accept the change."), localized("Error"));
}
