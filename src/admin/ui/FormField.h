#pragma once

#include <QLineEdit>

// The settings screens' edit field: 14 points of "999999", a clear button, Done on return.
QLineEdit *makeFormField(const QString &placeholder, bool secure, QWidget *parent = nullptr);
// The one message for a set command the reader refused or did not answer.
void showCommandRefused();
