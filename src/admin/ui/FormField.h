#pragma once

#include <QLineEdit>

// The settings screens' edit field: 14 points of "999999", a clear button, Done on return.
QLineEdit *makeFormField(const QString &placeholder, bool secure, QWidget *parent = nullptr);
class NavigationController;

// The one message for a set command the reader refused or did not answer.
void showCommandRefused();
// The reconnect message after a change that restarts the reader's network. A form sheet holding the
// settings (`navigation`) closes first: a message shown over it would close with it.
void showReconnectMessageFrom(NavigationController *navigation);
