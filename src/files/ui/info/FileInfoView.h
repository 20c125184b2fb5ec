#pragma once

#include "Shared/Setting/FileItem.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

class BarButtonItem;
class QTableWidget;
class Toolbar;
class ViewController;

// What is known of one file or folder, in a grouped table, with rename (from the "Name" row),
// share, copy and delete. The entry is loaded once when the opener gave none.
class FileInfoView : public QWidget
{
    Q_OBJECT
public:
    explicit FileInfoView(QWidget *parent = nullptr);
    ~FileInfoView() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url);
    FileItemPtr fileItem() const { return m_fileItem; }
    void setFileItem(const FileItemPtr &item);
    void setViewController(ViewController *controller) { m_viewController = controller; }

    // Starts the entry's load once (nothing when the opener gave the entry).
    void load();
    bool isLoading() const { return m_loading; }
    bool isLoaded() const { return m_loaded; }

    // The rename question, and what "Save" does with its text.
    void rename();
    void renameTo(const QString &name);
    void share();
    void copy();
    // The "Are you sure?" menu, and its "Delete".
    void trash();
    void deleteItem();

    QTableWidget *tableView() const { return m_table; }
    Toolbar *toolbar() const { return m_toolbar; }

signals:
    // The entry arrived, a rename finished, or a delete failed (for tests and the screen).
    void changed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void reloadTable();
    void rebuildToolbar();
    BarButtonItem *toolButton(const QString &image, void (FileInfoView::*action)());
    void goBack();
    // On a tablet the screen closes first and `action` runs once it has; a phone runs it at once.
    void closeThen(const std::function<void()> &action);
    bool isTablet() const;

    QUrl m_url;
    FileItemPtr m_fileItem;
    QPointer<ViewController> m_viewController;
    QTableWidget *m_table = nullptr;
    Toolbar *m_toolbar = nullptr;
    QPointer<BarButtonItem> m_shareButton;
    QPointer<BarButtonItem> m_trashButton;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_working = false; // a rename or delete runs
};
