#pragma once

#include "platform/ui/ViewController.h"

#include <QUrl>

// The home screen controller: the root of the navigation stack, created by the application
// delegate before anything is shown.
class MainVC : public ViewController
{
    Q_OBJECT
public:
    explicit MainVC(QWidget *parent = nullptr);
    ~MainVC() override;

    // A file handed in by another application, already moved into the documents folder.
    virtual void openIncomingURL(const QUrl &fileUrl);

signals:
    void incomingURLOpened(const QUrl &fileUrl);

protected:
    void viewDidLoad() override;
};
