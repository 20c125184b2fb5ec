#pragma once

#include "platform/ui/ViewController.h"

#include <QUrl>

class FileSearch;
class FileSearchDelegate;
class FileSearchView;

// The search screen: pushed on a phone (it hides the navigation bar while it shows), a popover on
// a tablet.
class FileSearchVC : public ViewController
{
    Q_OBJECT
public:
    // `search` is not owned and must outlive the screen.
    explicit FileSearchVC(FileSearch *search, QWidget *parent = nullptr);
    ~FileSearchVC() override;

    FileSearchView *searchView() const { return m_view; }
    void setUrl(const QUrl &url);
    void setSearchDelegate(FileSearchDelegate *delegate);

protected:
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    FileSearchView *m_view = nullptr;
};
