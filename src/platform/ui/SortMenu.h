#pragma once

#include <QStringList>

class ActionSheetBuilderDelegate;
class QObject;

// A list's "Sort" menu hung at `anchor`. Its entries have no target, so the choice reaches
// `delegate` only by its position.
void presentSortMenu(QObject *anchor, ActionSheetBuilderDelegate *delegate, const QStringList &titles);
// "Name", "Size", "Date", "Type": the entries of the file orders, in that order.
QStringList fileSortTitles();
