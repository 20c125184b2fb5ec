/*
 * Gives a chooser page its palette, list and toolbar in one call, so that pages differing only in
 * model and row delegate share one layout.
 */
#include "files/ui/chooser/ChooserPage.h"

#include "platform/ui/Toolbar.h"

#include <QListView>
#include <QVBoxLayout>

void layOutChooserPage(QWidget *page, QListView *list, QAbstractItemModel *model,
    QAbstractItemDelegate *delegate, const QString &listName, Toolbar *toolbar)
{
    // A child widget paints its Window colour only with this on.
    page->setAutoFillBackground(true);
    QPalette white = page->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    page->setPalette(white);
    list->setModel(model);
    list->setItemDelegate(delegate);
    list->setFrameShape(QFrame::NoFrame);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setObjectName(listName);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch 1 gives the list the height the toolbar leaves.
    layout->addWidget(list, 1);
    layout->addWidget(toolbar);
    toolbar->setFixedHeight(Toolbar::Height);
}
