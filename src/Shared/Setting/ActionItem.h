#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class ActionItem;
using ActionItemPtr = std::shared_ptr<ActionItem>;
using ActionItemList = QList<ActionItemPtr>;

// One entry of an action menu: its text, whether it is the destructive (red) entry, and the
// operation to perform on its target with the menu's anchor. The target is not kept alive: an
// entry whose target has gone performs nothing.
class ActionItem
{
public:
    // Performed with the menu's anchor (a bar button item, a toolbar, a tab bar or a widget).
    using Selector = std::function<void(QObject *anchor)>;

    static ActionItemPtr actionItem(const QString &title, QObject *target, Selector selector);
    static ActionItemPtr actionItem(
        const QString &title, QObject *target, Selector selector, bool isDestuctive);

    // A member function of the target taking the anchor.
    template<typename T>
    static ActionItemPtr actionItem(
        const QString &title, T *target, void (T::*selector)(QObject *), bool isDestuctive = false)
    {
        QPointer<T> guarded(target);
        return actionItem(
            title, target,
            [guarded, selector](QObject *anchor) {
                if (guarded)
                    (guarded.data()->*selector)(anchor);
            },
            isDestuctive);
    }

    bool isDestuctive = false;
    QPointer<QObject> target;
    Selector selector;
    QString title;
    QVariant tag; // free for the caller

    // True when the entry has both a living target and an operation.
    bool canPerform() const { return target && selector; }
};
