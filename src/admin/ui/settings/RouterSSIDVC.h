/*
 * Declares the screen with a single text field for the reader's name; onReturn() checks and sends
 * it, and textSSID() hands out the field itself.
 */
#pragma once

#include "platform/ui/ViewController.h"

class GroupedTableView;
class QLineEdit;

// The reader's name, sent with the return key.
class RouterSSIDVC : public ViewController
{
    Q_OBJECT
public:
    explicit RouterSSIDVC(const QString &ssid, QWidget *parent = nullptr);

    QLineEdit *textSSID() const { return m_field; }
    void onReturn();

protected:
    void viewDidAppear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    GroupedTableView *m_table = nullptr;
    QLineEdit *m_field = nullptr;
    QString m_ssid;
};
