#pragma once

class QAbstractItemDelegate;
class QAbstractItemModel;
class QListView;
class QString;
class QWidget;
class Toolbar;

// Both chooser pages look the same: white, a frameless read-only list of `model` drawn by
// `delegate` filling the page, the toolbar under it.
void layOutChooserPage(QWidget *page, QListView *list, QAbstractItemModel *model,
    QAbstractItemDelegate *delegate, const QString &listName, Toolbar *toolbar);
