#pragma once

#include "Shared/Setting/ActionSheetBuilder.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

// The action sheet on screen: a QMenu whose entries are the sheet's buttons, the destructive one
// drawn in red, with a last "Cancel" entry.
class ActionSheetMenu : public QMenu
{
    Q_OBJECT
public:
    explicit ActionSheetMenu(QWidget *parent = nullptr);
    // The entry's button index (the cancel entry has the cancel index); -1 for other actions.
    static int buttonIndex(const QAction *action);

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
};

// Shows the builder's sheets as ActionSheetMenus, next to the control they belong to.
class ActionSheetMenuPresenter : public QObject, public ActionSheetPresenter
{
    Q_OBJECT
public:
    explicit ActionSheetMenuPresenter(QObject *parent = nullptr);
    ~ActionSheetMenuPresenter() override;

    // Creates the application's presenter once and hands it to ActionSheetBuilder.
    static ActionSheetMenuPresenter *install();

    // The first visible action sheet in `view` or, depth first, in its children.
    static ActionSheetMenu *findActionSheet(QWidget *view);

    bool hasVisibleSheet() const override;
    void dismissVisibleSheet() override;
    void showSheet(const ActionSheetSpec &sheet, std::function<void(int)> dismissed) override;

    // The menu on screen (tests).
    ActionSheetMenu *currentMenu() const { return m_menu; }

private:
    QPoint popupPosition(const ActionSheetSpec &sheet, QMenu *menu, QWidget **hostOut) const;

    QPointer<ActionSheetMenu> m_menu;
};
