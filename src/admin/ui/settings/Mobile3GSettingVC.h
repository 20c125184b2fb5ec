/*
 * Declares the page that holds a 3G dongle's connection settings: it is built from a set of
 * values, offers one text field per setting, and onSave() is its save action.
 */
#pragma once

#include "admin/AdminRules.h"
#include "platform/ui/ViewController.h"

class BarButtonItem;
class GroupedTableView;
class QLineEdit;

// The 3G dongle's five connection settings, sent in one command.
class Mobile3GSettingVC : public ViewController
{
    Q_OBJECT
public:
    explicit Mobile3GSettingVC(const AdminRules::Mobile3GFields &values, QWidget *parent = nullptr);

    // Returns a copy of m_values, not the text now in the fields.
    AdminRules::Mobile3GFields values() const { return m_values; }
    QLineEdit *txtAPN() const { return m_apn; }
    QLineEdit *txtPIN() const { return m_pin; }
    QLineEdit *txtDialNumber() const { return m_dialNumber; }
    QLineEdit *txtUsername() const { return m_username; }
    QLineEdit *txtPassword() const { return m_password; }
    void onSave();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    GroupedTableView *m_table = nullptr;
    // Null until assigned, and the getters pass that null on.
    QLineEdit *m_apn = nullptr;
    QLineEdit *m_pin = nullptr;
    QLineEdit *m_dialNumber = nullptr;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_password = nullptr;
    AdminRules::Mobile3GFields m_values;
};
