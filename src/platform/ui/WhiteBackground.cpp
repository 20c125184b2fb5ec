/*
 * Makes a widget paint itself white by overriding its palette's window colour and enabling
 * automatic background filling.
 */
#include "platform/ui/WhiteBackground.h"

#include <QPalette>
#include <QWidget>

void setWhiteBackground(QWidget *view)
{
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::white);
    view->setPalette(palette);
}
