/*
 * Finds alerts by walking the application's top-level widgets, so a test needs no handle on the
 * presenter; hidden dialogs and those with another object name are skipped.
 */
#pragma once

#include "platform/ui/GuiAlertPresenter.h"

#include <QApplication>
#include <QDialog>
#include <QList>

// The alert windows open right now.
inline QList<QDialog *> openAlerts()
{
    QList<QDialog *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible() &&
            dialog->objectName() == QLatin1String(GuiAlertPresenter::AlertObjectName))
            out.append(dialog);
    return out;
}
