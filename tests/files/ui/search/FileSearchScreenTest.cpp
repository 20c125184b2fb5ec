#include "support/HttpTestSupport.h"
#include "support/RecordingRouter.h"

#include "Shared/Setting/Setting.h"
#include "Shared/Setting/StorageInfo.h"
#include "files/FileSearch.h"
#include "files/ui/cells/FileCVC.h"
#include "files/ui/explorer/NewFileExplorerVC.h"
#include "files/ui/explorer/NewFileExplorerView.h"
#include "files/ui/search/FileSearchVC.h"
#include "files/ui/search/FileSearchView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WindowHost.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>

using TestSupport::waitUntil;

namespace {

class RecordingSearchDelegate : public FileSearchDelegate
{
public:
    void fileSearchDidSelectFileIn(const FileItemList &results, int index) override
    {
        selected = results;
        selectedIndex = index;
    }
    void fileSearchShowInfo(const QUrl &url) override { infoUrl = url; }

    FileItemList selected;
    int selectedIndex = -1;
    QUrl infoUrl;
};

} // namespace

// The search screen over the documents folder, on a phone unless a test says otherwise.
class FileSearchScreenTest : public HttpTest
{
protected:
    void SetUp() override
    {
        HttpTest::SetUp();
        m_docs = Setting::sharedInstance()->docPath;
        auto offline = std::make_shared<StorageInfo>();
        offline->type = StorageTypeOffline;
        offline->url = QUrl::fromLocalFile(m_docs + QLatin1Char('/'));
        Setting::sharedInstance()->storages = {offline};
        Setting::sharedInstance()->fileSortType = FileSortNameAscending;
        Setting::sharedInstance()->deviceIsiPad = false;
        Setting::sharedInstance()->isGridMode = false;
        for (const char *name : {"Trip/IMG_1.jpg", "Trip/img_2.jpg", "Trip/notes.txt", "Other/IMG_3.jpg"})
            ASSERT_TRUE(TestSupport::writeFile(m_docs + QLatin1Char('/') + QLatin1String(name), "x"));
    }
    void TearDown() override
    {
        m_host.reset();
        m_services.reset();
        Setting::sharedInstance()->deviceIsiPad = false;
        HttpTest::TearDown();
    }

    FileSearchView &show(const QString &folder)
    {
        auto *root = new ViewController;
        m_nav = new NavigationController(root);
        m_search = new FileSearch(root);
        auto *screen = new FileSearchVC(m_search);
        screen->setUrl(QUrl::fromLocalFile(m_docs + QLatin1Char('/') + folder + QLatin1Char('/')));
        screen->setSearchDelegate(&m_delegate);
        m_host = std::make_unique<WindowHost>();
        m_host->setRootViewController(m_nav);
        m_host->resize(400, 640);
        m_host->show();
        m_nav->pushViewController(screen, false);
        m_screen = screen;
        return *screen->searchView();
    }
    int shownCount() const { return m_screen->searchView()->gridView()->model()->rowCount(); }
    void type(FileSearchView &view, const QString &text)
    {
        QTest::keyClicks(view.searchBar()->lineEdit(), text);
        ASSERT_TRUE(waitUntil([this] { return !m_search->isLoading(); }, 10000));
        QCoreApplication::processEvents();
    }

    QString m_docs;
    RecordingSearchDelegate m_delegate;
    std::unique_ptr<WindowHost> m_host;
    QPointer<NavigationController> m_nav;
    QPointer<FileSearch> m_search;
    QPointer<FileSearchVC> m_screen;
};

TEST_F(FileSearchScreenTest, TypingSearchesTheScopeAndTapsReachTheDelegate)
{
    FileSearchView &view = show(QStringLiteral("Trip"));
    EXPECT_EQ(view.scopeTitles().join(QLatin1Char('|')).toStdString(), "This folder|Offline Files|All");
    EXPECT_TRUE(m_nav->isNavigationBarHidden());

    type(view, QStringLiteral("img"));
    EXPECT_EQ(view.searchBar()->text(), QStringLiteral("img"));
    EXPECT_EQ(shownCount(), 2);

    // A wider scope with the same text searches again at once.
    QToolButton *storageScope = nullptr;
    for (QToolButton *button : view.findChildren<QToolButton *>())
        if (button->text() == QStringLiteral("Offline Files"))
            storageScope = button;
    ASSERT_TRUE(storageScope);
    QTest::mouseClick(storageScope, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_search->isLoading() && shownCount() == 3; }, 10000));

    const QModelIndex first = view.gridView()->model()->index(0, 0);
    // List rows span the width, with room for their names.
    EXPECT_GT(view.gridView()->visualRect(first).width(), view.gridView()->viewport()->width() / 2);
    QTest::mouseClick(
        view.gridView()->viewport(), Qt::LeftButton, {}, view.gridView()->visualRect(first).center());
    ASSERT_EQ(m_delegate.selected.size(), 3);
    EXPECT_EQ(m_delegate.selectedIndex, 0);
    EXPECT_EQ(m_delegate.selected.first()->name.toStdString(),
        (m_docs + QStringLiteral("/Trip/IMG_1.jpg")).toStdString());

    auto *cells = qobject_cast<FileCVCDelegate *>(view.gridView()->itemDelegate());
    ASSERT_TRUE(cells);
    emit cells->accessoryTapped(view.gridView()->model()->index(2, 0));
    EXPECT_EQ(m_delegate.infoUrl.toString().toStdString(),
        QUrl::fromLocalFile(m_docs + QStringLiteral("/Other/IMG_3.jpg")).toString().toStdString());

    // Cancel goes back, and the bar comes back with the screen below.
    view.cancel();
    ASSERT_TRUE(waitUntil([this] { return m_nav->viewControllers().size() == 1; }));
    EXPECT_FALSE(m_nav->isNavigationBarHidden());
}

TEST_F(FileSearchScreenTest, TheExplorersHeaderOpensTheSearchInsteadOfEditing)
{
    RecordingRouter router;
    auto *explorer = new NewFileExplorerVC;
    explorer->setUrl(QUrl::fromLocalFile(m_docs + QStringLiteral("/Trip")));
    m_nav = new NavigationController(explorer);
    m_host = std::make_unique<WindowHost>();
    m_host->setRootViewController(m_nav);
    m_host->resize(400, 640);
    m_host->show();
    NewFileExplorerView *view = explorer->fileExplorerView();
    SearchBar *bar = view->searchHeader()->searchBar();
    EXPECT_EQ(bar->scopeButtonTitles().join(QLatin1Char('|')).toStdString(), "This folder|Offline Files|All");
    QTest::mouseClick(bar->lineEdit(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return router.count(RecordingRouter::Screen::Search) == 1; }));
    const RecordingRouter::Call call = router.last(RecordingRouter::Screen::Search);
    EXPECT_EQ(call.searchDelegate, static_cast<FileSearchDelegate *>(view));
    EXPECT_EQ(call.url, explorer->url());
    EXPECT_TRUE(waitUntil([&] { return !bar->lineEdit()->hasFocus(); }));
}
