#pragma once

#include "Shared/Setting/FileItem.h"
#include "files/DestinationChooser.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

class FileSelectExplorerVC;
class QListView;
class QStandardItemModel;
class Toolbar;

// One folder level of the chooser: the folders inside, New Folder, Move and Copy. The listing and
// each folder creation run on a worker; the rows change on the main thread only.
class FileSelectExplorerView : public QWidget
{
    Q_OBJECT
public:
    explicit FileSelectExplorerView(QWidget *parent = nullptr);
    ~FileSelectExplorerView() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }
    const FileItemList &items() const { return m_items; }
    bool copyOnly() const { return m_copyOnly; }
    // Rebuilds the toolbar.
    void setCopyOnly(bool copyOnly);
    int selectionType() const { return m_selectionType; }
    void setSelectionType(int type) { m_selectionType = type; }
    bool isLoading() const { return m_loading; }
    bool invalidFolder() const { return m_invalidFolder; }
    FileSelectExplorerVC *viewController() const { return m_viewController; }
    void setViewController(FileSelectExplorerVC *controller) { m_viewController = controller; }
    QListView *tableView() const { return m_table; }
    Toolbar *toolbar() const { return m_toolbar; }

    void refreshAction();
    void newFolder();
    // The New Folder alert's answer: `text` as typed.
    void createFolderFromInput(const QString &text);
    void moveAction();
    void copyAction();
    // The first listed folder named `name` ignoring case, or nullptr.
    FileItemPtr itemWithName(const QString &name) const;
    // The folder row `row` as a tap would open it.
    void selectRow(int row);

private:
    void setItems(const FileItemList &items);
    void insertFolder(const FileItemPtr &folder);

    QUrl m_url;
    FileItemList m_items;
    bool m_copyOnly = false;
    int m_selectionType = SelectionTypeCopyMove;
    bool m_loading = false;
    bool m_invalidFolder = false;
    QPointer<FileSelectExplorerVC> m_viewController;
    QListView *m_table = nullptr;
    QStandardItemModel *m_model = nullptr;
    Toolbar *m_toolbar = nullptr;
};
