/*
 * Declares a screen whose toggle row, password section and Save button all follow m_secured.
 */
#pragma once

#include "platform/ui/ViewController.h"

class BarButtonItem;
class GroupedTableView;
class QLineEdit;

// Turns WPA2 security of the reader's own network on or off and sets its password.
class CFGSecurityVC : public ViewController
{
    Q_OBJECT
public:
    // ConfigurationView passes true for secured exactly when the password is not empty.
    CFGSecurityVC(const QString &password, bool secured, QWidget *parent = nullptr);

    bool isSecured() const { return m_secured; }
    // Changes the screen only; the reader hears of it in onSave().
    void toggleSecured();
    void onSave();
    QLineEdit *textPassword1() const { return m_password1; }
    QLineEdit *textPassword2() const { return m_password2; }
    BarButtonItem *saveButton() const { return m_save; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // A change of m_secured needs both this and updateSave(), as toggleSecured() does.
    void reloadTable();
    void updateSave();

    GroupedTableView *m_table = nullptr;
    QLineEdit *m_password1 = nullptr;
    QLineEdit *m_password2 = nullptr;
    BarButtonItem *m_save = nullptr;
    QString m_password;
    bool m_secured = false;
};
