#pragma once

#include "platform/ui/ViewController.h"

#include <QUrl>

class NewFileExplorerView;
struct PopoverAnchor;

// One folder level of the explorer on the navigation stack. The pusher sets the URL and the title.
class NewFileExplorerVC : public ViewController
{
    Q_OBJECT
public:
    explicit NewFileExplorerVC(QWidget *parent = nullptr);
    ~NewFileExplorerVC() override;

    NewFileExplorerView *fileExplorerView() const { return m_fileExplorerView; }
    QUrl url() const;
    void setUrl(const QUrl &url);
    // A file handed in by another application: shows its folder and opens it.
    void openIncomingURL(const QUrl &fileUrl);

    void sideBarActionChanged(int action);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    NewFileExplorerView *m_fileExplorerView = nullptr;
};
