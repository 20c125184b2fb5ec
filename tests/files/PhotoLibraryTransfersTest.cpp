/*
 * Runs photo imports and exports through PhotoLibraryTransfers against a folder that plays the
 * photo library, with local folders or an Apache server as the other side. The fixture installs a
 * library that can fail on request and a maker of recording progress alerts, then hands picked
 * assets to the transfers and runs the main loop until the jobs end, answering overwrite questions
 * from a script. Tests then compare the files on disk, the messages, the refresh notifications and
 * the alert records. The last test needs no jobs and checks the library's own listing and lookup.
 */
#include "TransferTestSupport.h"

#include "Shared/Setting/Setting.h"
#include "files/JobProgressAlert.h"
#include "files/PhotoImportJob.h"
#include "files/PhotoLibrary.h"
#include "files/PhotoLibraryTransfers.h"
#include "platform/AppPaths.h"
#include "support/ApacheServer.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using HttpTestSupport::patternData;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Records what each job's alert was told; a test may tap an alert's Cancel.
class RecordingProgressAlerts
{
public:
    // Shared between the list and the alert that fills it, so a test can still read it after the
    // job has destroyed its alert.
    struct Record
    {
        QString title;
        QStringList texts;
        bool shown = false;
        bool dismissed = false;
        std::function<void()> cancel;
    };

    // Records are kept in order of creation, so records()[0] belongs to the first job that asked
    // for an alert and records()[1] to the second.
    std::unique_ptr<ProgressAlert> create()
    {
        m_records.push_back(std::make_shared<Record>());
        return std::make_unique<Alert>(m_records.back());
    }
    QList<std::shared_ptr<Record>> records() const { return m_records; }

private:
    class Alert : public ProgressAlert
    {
    public:
        explicit Alert(std::shared_ptr<Record> record) : m_record(std::move(record)) { }
        void show(const QString &title, std::function<void()> cancel) override
        {
            m_record->title = title;
            m_record->shown = true;
            m_record->cancel = std::move(cancel);
        }
        void update(const QString &text, double) override { m_record->texts << text; }
        void dismiss() override { m_record->dismissed = true; }

    private:
        std::shared_ptr<Record> m_record;
    };
    QList<std::shared_ptr<Record>> m_records;
};

// The folder library with faults a test can ask for: a read that stops short from the second piece
// on, a read that waits before the second piece until the test resumes it, and an album that
// refuses writes.
class FaultyLibrary : public PhotoLibrary
{
public:
    QString shortName;
    QString pauseName;
    // These two flags pass between the thread that reads the asset and the test's thread, hence
    // atomics. The reader raises paused and then waits for resume. Neither is lowered again, so
    // after one resume later reads in the same test do not stop.
    std::atomic<bool> paused {false};
    std::atomic<bool> resume {false};
    int saveError = PhotoLibraryNoError;

    std::unique_ptr<PhotoAssetReader> open(const PhotoAsset &asset) const override
    {
        auto inner = PhotoLibrary::open(asset);
        // An asset that could not be opened stays a null reader, and one whose name matches
        // neither fault is read normally. A name set for both faults reads short, since the pause
        // applies only to readers that are not short.
        if (!inner || (asset.fileName != shortName && asset.fileName != pauseName))
            return inner;
        // open() is const, but the reader has to set the paused flag on the library, so constness
        // is cast away. The reader keeps a bare pointer, and the library must therefore outlive
        // it.
        return std::make_unique<FaultReader>(
            std::move(inner), const_cast<FaultyLibrary *>(this), asset.fileName == shortName);
    }
    int saveToSavedPhotos(const QString &path, bool isVideo) override
    {
        // A set error is returned without touching the folder, so the failure does not depend on
        // the file being exported.
        return saveError != PhotoLibraryNoError ? saveError : PhotoLibrary::saveToSavedPhotos(path, isVideo);
    }

private:
    class FaultReader : public PhotoAssetReader
    {
    public:
        FaultReader(std::unique_ptr<PhotoAssetReader> inner, FaultyLibrary *library, bool readsShort)
            : m_inner(std::move(inner)), m_library(library), m_short(readsShort)
        { }
        qint64 read(qint64 offset, char *buffer, qint64 length) override
        {
            // The first piece, at offset 0, is read whole; later requests are halved. With pieces
            // of 61440 bytes the second request asks for 30720, so the caller gets fewer bytes
            // than it wanted although the asset has more.
            if (offset > 0 && m_short)
                length /= 2;
            if (offset > 0 && !m_short) {
                m_library->paused = true;
                // This blocks the reading thread until the test sets resume. The test must do so
                // before it waits for the jobs, or the job cannot end.
                while (!m_library->resume)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return m_inner->read(offset, buffer, length);
        }

    private:
        std::unique_ptr<PhotoAssetReader> m_inner;
        FaultyLibrary *m_library;
        bool m_short;
    };
};

// Makes a small but genuine PNG for exports, which need a real image. The seed sets the red part,
// 40 for seed 1 and 80 for seed 2, so different seeds give different files; it must stay within 0
// to 6 to keep red at or below 255.
QByteArray pngData(int seed)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(seed * 40, 90, 200));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

} // namespace

class PhotoTransfersTest : public TransferTest
{
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        // The override comes first because rootPath() is used right after it to create the folder.
        // The alert maker and the library are installed before a test can start a job.
        PhotoLibrary::setRootOverride(localPath(QStringLiteral("Pictures")));
        QDir().mkpath(PhotoLibrary::rootPath());
        JobProgressAlerts::setCurrent(&m_alertMaker);
        PhotoLibrary::setCurrent(&m_library);
        transfers()->setServerSync([this](const QString &host) { m_synced << host; });
    }
    void TearDown() override
    {
        // Jobs are stopped before anything they use is taken away: the sync callback captures this
        // fixture, and the library and alert maker are its members. Clearing the global pointers
        // afterwards keeps the next test from reaching destroyed objects.
        transfers()->stopAll();
        transfers()->setServerSync({});
        PhotoLibrary::setCurrent(nullptr);
        JobProgressAlerts::setCurrent(nullptr);
        PhotoLibrary::setRootOverride({});
        TransferTest::TearDown();
    }

    static PhotoLibraryTransfers *transfers() { return PhotoLibraryTransfers::instance(); }
    QString libraryPath(const QString &relative) const
    {
        return PhotoLibrary::rootPath() + QLatin1Char('/') + relative;
    }

    // Puts the files into the camera roll and answers their URL dictionaries in that order.
    QVariantList pick(const QList<QPair<QString, QByteArray>> &files)
    {
        // The lookup goes through the current library, so the fixture's library must already be
        // installed. A file the library does not accept is reported as a failure and left out,
        // which makes the answer shorter than the input.
        QVariantList picked;
        for (const auto &file : files) {
            EXPECT_TRUE(writeFile(libraryPath(file.first), file.second));
            const auto asset =
                PhotoLibrary::current()->assetForURL(QUrl::fromLocalFile(libraryPath(file.first)));
            EXPECT_TRUE(asset.has_value()) << file.first.toStdString();
            if (asset)
                picked << asset->urls();
        }
        return picked;
    }

    // Runs the main loop until every job ended, answering overwrite questions from the script.
    bool waitJobs()
    {
        // Counts the scripted answers used in this call, so each waitJobs() starts again at the
        // first entry of m_answers.
        int answered = 0;
        return TestSupport::waitUntil(
            [&] {
                const auto alerts = m_alerts.alerts();
                for (int i = 0; i < alerts.size(); ++i) {
                    if (alerts[i].tag != PhotoImportJob::OverwriteQuestionTag ||
                        alerts[i].kind != RecordingAlertPresenter::Kind::Confirmation)
                        continue;
                    // The alerts are scanned again on each poll, and the script moves on only when
                    // answer() accepts the entry. Once the script is used up, further questions
                    // stay open, and a job waiting on one makes the wait fail after 30 seconds.
                    if (answered < m_answers.size() && m_alerts.answer(i, m_answers[answered]))
                        ++answered;
                }
                return transfers()->runningJobs() == 0;
            },
            30000);
    }

    QList<QUrl> refreshes() const
    {
        QList<QUrl> list;
        for (const Post &post : m_posts) {
            // Other notifications are posted too, so only those with this name count. Repeats are
            // kept, which lets a test prove that a folder was refreshed exactly once.
            if (post.name == QLatin1String("RefreshContentOfDirectoryNotification"))
                list << post.object.toUrl();
        }
        return list;
    }

    RecordingProgressAlerts m_progress;
    // The maker reaches m_progress through this fixture, so m_progress is declared first and is
    // destroyed after it.
    JobProgressAlerts m_alertMaker {[this] { return m_progress.create(); }};
    FaultyLibrary m_library;
    QStringList m_synced;
};

TEST_F(PhotoTransfersTest, ImportsIntoOfflineFilesInPickedOrderWithEmptyAndTinyAssets)
{
    // 200 KiB is 204800 bytes: three full pieces of 61440 make 184320, and a fourth carries the
    // remaining 20480. The other two assets cover a single piece and no data at all.
    const QByteArray large = patternData(200 * 1024, 4);
    const QVariantList picked = pick({{QStringLiteral("IMG_3.JPG"), large},
        {QStringLiteral("IMG_1.JPG"), patternData(300, 5)}, {QStringLiteral("empty.png"), QByteArray()}});
    const QUrl folder = localUrl(QStringLiteral("Holiday/"));
    ASSERT_TRUE(QDir().mkpath(docPath(QStringLiteral("Holiday"))));

    transfers()->imagePickerDidSelectPhotos(nullptr, picked, folder);
    // Checked before the main loop runs again, so the import must count as running as soon as the
    // call returns.
    EXPECT_TRUE(transfers()->isImporting());
    ASSERT_TRUE(waitJobs());

    EXPECT_EQ(tree(docPath(QStringLiteral("Holiday"))),
        (QList<QPair<QString, QByteArray>> {{QStringLiteral("IMG_1.JPG"), patternData(300, 5)},
            {QStringLiteral("IMG_3.JPG"), large}, {QStringLiteral("empty.png"), QByteArray()}}));
    EXPECT_EQ(refreshes(), QList<QUrl> {folder});
    EXPECT_FALSE(transfers()->isImporting());
    // The target is a local folder, so no server may be synced.
    EXPECT_TRUE(m_synced.isEmpty());

    ASSERT_EQ(m_progress.records().size(), 1);
    const auto alert = m_progress.records().first();
    EXPECT_EQ(alert->title, QStringLiteral("Importing Photos(Videos) ..."));
    EXPECT_TRUE(alert->dismissed);
    // A 300-byte asset reports after its one piece and once after the copy; an empty one once, full.
    EXPECT_EQ(alert->texts.count(QStringLiteral("Processing IMG_1.JPG 100.0% ...")), 2);
    EXPECT_EQ(alert->texts.count(QStringLiteral("Processing empty.png 100.0% ...")), 1);
    // 200 KiB in pieces of 61440 bytes: a report after each of the four pieces and one more.
    EXPECT_EQ(alert->texts.filter(QStringLiteral("IMG_3.JPG")).size(), 5);
}

TEST_F(PhotoTransfersTest, ImportsOntoTheReaderAndSyncsItOnce)
{
    ApacheServer reader;
    ASSERT_TRUE(reader.start()) << reader.error().toStdString();
    useReader(reader.baseUrl());
    ASSERT_TRUE(reader.addFolder(QStringLiteral("DCIM")));
    handOver(reader.root());
    // At 61440 bytes a piece, 70000 bytes need two pieces and 130000 need three, while 10 bytes
    // fit in one. The upload is thus tried with assets below and above the piece size.
    const QVariantList picked = pick({{QStringLiteral("a.jpg"), patternData(70000, 1)},
        {QStringLiteral("b.jpg"), patternData(10, 2)}, {QStringLiteral("c.mov"), patternData(130000, 3)}});
    const QUrl folder = itemUrl(QStringLiteral("/DCIM/"));

    transfers()->imagePickerDidSelectPhotos(nullptr, picked, folder);
    ASSERT_TRUE(waitJobs());

    EXPECT_EQ(tree(reader.pathOf(QStringLiteral("DCIM"))),
        (QList<QPair<QString, QByteArray>> {{QStringLiteral("a.jpg"), patternData(70000, 1)},
            {QStringLiteral("b.jpg"), patternData(10, 2)},
            {QStringLiteral("c.mov"), patternData(130000, 3)}}));
    // Three assets went to the same host, yet the list holds it once: the sync belongs to the
    // import and not to each file.
    EXPECT_EQ(m_synced, QStringList {folder.host()});
    EXPECT_EQ(refreshes(), QList<QUrl> {folder});
    // The temporaries of the reader route are gone too.
    EXPECT_TRUE(QDir(AppPaths::temporaryPath()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(PhotoTransfersTest, ExistingNamesFollowTheJobsOwnAnswers)
{
    ApacheServer reader;
    ASSERT_TRUE(reader.start()) << reader.error().toStdString();
    useReader(reader.baseUrl());
    ASSERT_TRUE(reader.addFile(QStringLiteral("a.jpg"), "old reader a"));
    handOver(reader.root());
    ASSERT_TRUE(writeFile(docPath(QStringLiteral("a.jpg")), "old local a"));
    const QVariantList picked = pick(
        {{QStringLiteral("a.jpg"), patternData(5000, 7)}, {QStringLiteral("b.jpg"), patternData(6000, 8)}});
    // The transfer queue's own cancel stays as it was, whatever the import does.
    FileHandle::instance()->setTransferCancelled(true);

    struct Case
    {
        const char *label;
        QUrl folder;
        int answer;
        QString existing;
        QByteArray expected;
    };
    // Both targets already hold an a.jpg but start without b.jpg, so each run raises one question
    // and also shows that the asset without a conflict is stored whatever the answer. Answer 3
    // skips and answer 1 overwrites.
    const Case cases[] = {
        {"Skip keeps the local file", localUrl(QString()), 3, docPath(QStringLiteral("a.jpg")),
            "old local a"},
        {"Overwrite replaces the reader's", itemUrl(QStringLiteral("/")), 1,
            reader.pathOf(QStringLiteral("a.jpg")), patternData(5000, 7)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Old questions must go before the next run. Otherwise questions() would list them again,
        // and waitJobs() would offer the new answer to them.
        m_alerts.clear();
        m_answers = {c.answer};
        transfers()->imagePickerDidSelectPhotos(nullptr, picked, c.folder);
        ASSERT_TRUE(waitJobs());
        EXPECT_EQ(questions(), QStringList {QStringLiteral("File already exists: a.jpg")});
        EXPECT_EQ(readFile(c.existing), c.expected);
        EXPECT_EQ(
            readFile(QFileInfo(c.existing).absolutePath() + QStringLiteral("/b.jpg")), patternData(6000, 8));
    }
    EXPECT_TRUE(FileHandle::instance()->transferCancelled());
    // FileHandle is shared by the whole process, so the flag is put back for the tests that
    // follow.
    FileHandle::instance()->setTransferCancelled(false);
    // Nothing half-written stays beside the local target.
    EXPECT_EQ(QDir(docs()).entryList(QDir::Files | QDir::Hidden),
        (QStringList {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
}

TEST_F(PhotoTransfersTest, AShortReadStoresNothingAndTheOthersGoOn)
{
    // At 200000 bytes the asset needs more than one piece, so the fault, which starts after offset
    // 0, does take effect. A first piece has been read by then, and the test shows that it is not
    // left in the folder.
    m_library.shortName = QStringLiteral("broken.jpg");
    const QVariantList picked = pick({{QStringLiteral("broken.jpg"), patternData(200000, 1)},
        {QStringLiteral("fine.jpg"), patternData(90000, 2)}});
    // One asset went from the library after it was picked.
    const QVariantList withGone = QVariantList {QVariantMap {{QStringLiteral("image/jpeg"),
                                      QUrl::fromLocalFile(libraryPath(QStringLiteral("gone.jpg")))}}} +
        picked;
    const QUrl folder = localUrl(QStringLiteral("In/"));
    ASSERT_TRUE(QDir().mkpath(docPath(QStringLiteral("In"))));

    transfers()->imagePickerDidSelectPhotos(nullptr, withGone, folder);
    ASSERT_TRUE(waitJobs());

    EXPECT_EQ(tree(docPath(QStringLiteral("In"))),
        (QList<QPair<QString, QByteArray>> {{QStringLiteral("fine.jpg"), patternData(90000, 2)}}));
    // One refresh covers the whole import, even with two of its three assets failed.
    EXPECT_EQ(refreshes(), QList<QUrl> {folder});
}

TEST_F(PhotoTransfersTest, CancelEndsTheImportWithoutThePartialAssetOrTheRest)
{
    // 300000 bytes take several pieces, so the copy stops with the first one read and the rest
    // still to come.
    m_library.pauseName = QStringLiteral("big.jpg");
    const QVariantList picked = pick({{QStringLiteral("big.jpg"), patternData(300000, 1)},
        {QStringLiteral("next.jpg"), patternData(10, 2)}});
    const QUrl folder = localUrl(QStringLiteral("In/"));
    ASSERT_TRUE(QDir().mkpath(docPath(QStringLiteral("In"))));

    // The alert's Cancel while the first asset is half copied.
    transfers()->imagePickerDidSelectPhotos(nullptr, picked, folder);
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            // The order matters: the record may be looked at only once the list is not empty.
            // Waiting for paused proves that the first piece was read, and waiting for the
            // callback makes sure there is something to call.
            return m_library.paused && !m_progress.records().isEmpty() && m_progress.records()[0]->cancel;
        },
        10000));
    // Cancel comes before resume. The other way round, the reader could finish the copy before the
    // cancel was noticed, and big.jpg would sometimes be stored.
    m_progress.records()[0]->cancel();
    m_library.resume = true;
    ASSERT_TRUE(waitJobs());
    EXPECT_TRUE(tree(docPath(QStringLiteral("In"))).isEmpty());
    EXPECT_TRUE(m_progress.records()[0]->dismissed);
    // A cancelled import still refreshes its folder, once.
    EXPECT_EQ(refreshes(), QList<QUrl> {folder});

    // Cancel in the overwrite question: that asset and the ones after it stay out.
    ASSERT_TRUE(writeFile(docPath(QStringLiteral("In/big.jpg")), "old"));
    // Answer 0 is the question's Cancel. Unlike a skip, it ends the whole import, so next.jpg
    // stays out although nothing with its name exists, and the old big.jpg keeps its contents.
    m_answers = {0};
    transfers()->imagePickerDidSelectPhotos(nullptr, picked, folder);
    ASSERT_TRUE(waitJobs());
    EXPECT_EQ(tree(docPath(QStringLiteral("In"))),
        (QList<QPair<QString, QByteArray>> {{QStringLiteral("big.jpg"), "old"}}));
}

TEST_F(PhotoTransfersTest, AJobsAlertAndTipsStayItsOwn)
{
    // The existing a.jpg makes the import stop at its overwrite question, which holds that job
    // open for as long as the test gives no answer.
    ASSERT_TRUE(writeFile(docPath(QStringLiteral("a.jpg")), "old"));
    const QVariantList picked = pick({{QStringLiteral("a.jpg"), patternData(100, 1)}});
    const QByteArray png = pngData(1);
    ASSERT_TRUE(writeFile(docPath(QStringLiteral("export.png")), png));

    transfers()->imagePickerDidSelectPhotos(nullptr, picked, localUrl(QString()));
    // While the import waits for its question, a second import is refused and an export runs to its end.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !questions().isEmpty(); }, 10000));
    // The call does more than answer: a refusal also raises the tip that is checked next.
    EXPECT_FALSE(transfers()->mayImport());
    EXPECT_EQ(messages(),
        QStringList {QStringLiteral(
            "Tip: Still processing photo/movie from Photo Library. Please wait for a while!")});
    transfers()->exportToLibrary({localUrl(QStringLiteral("export.png"))});
    // Two jobs were started, and the import still waits, so a count of 1 means that the export has
    // ended.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return transfers()->runningJobs() == 1; }, 10000));
    ASSERT_EQ(m_progress.records().size(), 2);
    // Record 0 is the import's and record 1 the export's. The end of the export must close its own
    // alert and leave the waiting import's alert up.
    EXPECT_FALSE(m_progress.records()[0]->dismissed);
    EXPECT_TRUE(m_progress.records()[1]->dismissed);
    EXPECT_EQ(readFile(libraryPath(QStringLiteral("export.png"))), png);

    m_answers = {4}; // Skip All
    ASSERT_TRUE(waitJobs());
    EXPECT_TRUE(m_progress.records()[0]->dismissed);
    EXPECT_EQ(readFile(docPath(QStringLiteral("a.jpg"))), "old");
}

TEST_F(PhotoTransfersTest, ExportSavesIntoTheCameraRollAndReportsEachFailure)
{
    ApacheServer reader;
    ASSERT_TRUE(reader.start()) << reader.error().toStdString();
    useReader(reader.baseUrl());
    const QByteArray photo = pngData(2);
    const QByteArray video = patternData(80000, 3);
    ASSERT_TRUE(reader.addFile(QStringLiteral("Movies/clip.mp4"), video));
    ASSERT_TRUE(reader.addFile(QStringLiteral("shot.png"), photo));
    ASSERT_TRUE(writeFile(docPath(QStringLiteral("local.png")), photo));
    // The roll already has a local.png with other contents. The export must keep it and store the
    // new picture beside it as local(1).png.
    ASSERT_TRUE(writeFile(libraryPath(QStringLiteral("local.png")), "already in the roll"));
    const QString done = QStringLiteral("Tip: Photos(Videos) have been exported!");

    transfers()->exportToLibrary({itemUrl(QStringLiteral("/Movies/clip.mp4")),
        itemUrl(QStringLiteral("/shot.png")), localUrl(QStringLiteral("local.png"))});
    ASSERT_TRUE(waitJobs());
    // Three files, two from the reader and one local, give a single message at the end.
    EXPECT_EQ(messages(), QStringList {done});
    EXPECT_EQ(tree(PhotoLibrary::rootPath()),
        (QList<QPair<QString, QByteArray>> {{QStringLiteral("clip.mp4"), video},
            {QStringLiteral("local(1).png"), photo}, {QStringLiteral("local.png"), "already in the roll"},
            {QStringLiteral("shot.png"), photo}}));
    // The cached copies went once they were in.
    EXPECT_FALSE(
        QFile::exists(Setting::sharedInstance()->getFileCachePath(itemUrl(QStringLiteral("/shot.png")))));

    // Each case exports one file and names the message it must raise; an empty message means that
    // none may appear. In the access case local.png does exist, so the error can come only from
    // the library's refusal.
    const struct
    {
        const char *label;
        QUrl url;
        int saveError;
        QString message;
    } failures[] = {
        {"a local file that is not there", localUrl(QStringLiteral("gone.png")), PhotoLibraryNoError,
            QStringLiteral("Error: Photos(Videos) could not be exported!")},
        {"a reader file that is not there", itemUrl(QStringLiteral("/gone.png")), PhotoLibraryNoError,
            QStringLiteral("Error: Photos(Videos) could not be exported!")},
        {"access denied", localUrl(QStringLiteral("local.png")), PhotoLibraryAccessDenied,
            QStringLiteral(": %1 requires Location Services to be enabled. Please turn it on in "
                           "Settings -> Privacy -> Photos/Location Services -> %2 (ON).")
                .arg(Setting::localizedAppName(), Setting::appName())},
        {"a file that is no image", localUrl(QStringLiteral("note.png")), PhotoLibraryNoError, QString()},
    };
    // This file exists and has an image's extension, so it is the contents that keep it from being
    // an image.
    ASSERT_TRUE(writeFile(docPath(QStringLiteral("note.png")), "not an image"));
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.label);
        m_alerts.clear();
        // The error is set on each pass, so the refusal of the access case does not carry over to
        // the case after it.
        m_library.saveError = failure.saveError;
        transfers()->exportToLibrary({failure.url});
        ASSERT_TRUE(waitJobs());
        EXPECT_EQ(messages(), failure.message.isEmpty() ? QStringList() : QStringList {failure.message});
    }
}

TEST(PhotoLibraryTest, ListsTheCameraRollAndAlbumsAndOnlyTheirOwnMedia)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/lib");
    // Covers both kinds of media, a file of another type, a hidden file, a hidden folder and a
    // folder inside an album. The links made below point at a real picture outside the root, so
    // only the link itself can rule it out.
    for (const char *file : {"b.jpg", "a.MOV", "notes.txt", ".hidden.jpg", "Trip/x.png", "Trip/Deep/y.jpg",
             ".Secret/z.jpg", "Family/v.mp4"})
        ASSERT_TRUE(writeFile(root + QLatin1Char('/') + QLatin1String(file), "data"));
    ASSERT_TRUE(writeFile(dir.path() + QStringLiteral("/outside/o.jpg"), "data"));
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/outside"), root + QStringLiteral("/Linked")));
    ASSERT_TRUE(
        QFile::link(dir.path() + QStringLiteral("/outside/o.jpg"), root + QStringLiteral("/link.jpg")));
    PhotoLibrary::setRootOverride(root);
    PhotoLibrary library;

    QStringList albums;
    for (const PhotoAlbum &album : library.albums())
        albums << QStringLiteral("%1 %2").arg(album.name).arg(album.type);
    // The camera roll comes first, then the albums by name. The hidden folder, the linked folder
    // and the nested Deep do not show up as albums.
    EXPECT_EQ(albums,
        (QStringList {
            QStringLiteral("Camera Roll 16"), QStringLiteral("Family 2"), QStringLiteral("Trip 2")}));

    const auto names = [&](const QList<PhotoAsset> &assets) {
        QStringList list;
        for (const PhotoAsset &asset : assets)
            list << asset.fileName + (asset.isVideo ? QStringLiteral(" video") : QString());
        return list;
    };
    const PhotoAlbum roll = library.albums().first();
    // The roll holds only files directly in the root: pictures in albums are not repeated, and the
    // text file, the hidden picture and the link are left out. The extension counts in either
    // case, as a.MOV shows.
    EXPECT_EQ(
        names(library.assets(roll)), (QStringList {QStringLiteral("a.MOV video"), QStringLiteral("b.jpg")}));
    // With the second argument true, only videos are listed.
    EXPECT_EQ(names(library.assets(roll, true)), QStringList {QStringLiteral("a.MOV video")});

    // Only a file of the roll or of an album, reached without a link, is an asset.
    const struct
    {
        QString path;
        bool found;
    } lookups[] = {
        {root + QStringLiteral("/b.jpg"), true},
        {root + QStringLiteral("/Trip/x.png"), true},
        {root + QStringLiteral("/Trip/Deep/y.jpg"), false},
        {root + QStringLiteral("/.Secret/z.jpg"), false},
        {root + QStringLiteral("/Linked/o.jpg"), false},
        {root + QStringLiteral("/link.jpg"), false},
        {root + QStringLiteral("/notes.txt"), false},
        {dir.path() + QStringLiteral("/outside/o.jpg"), false},
    };
    for (const auto &lookup : lookups)
        EXPECT_EQ(library.assetForURL(QUrl::fromLocalFile(lookup.path)).has_value(), lookup.found)
            << lookup.path.toStdString();

    const auto asset = library.assetForURL(QUrl::fromLocalFile(root + QStringLiteral("/b.jpg")));
    ASSERT_TRUE(asset);
    // The dictionary an asset hands out must lead back to the same URL, since that dictionary is
    // all the import receives for a picked photo.
    EXPECT_EQ(PhotoLibrary::assetURLOf(asset->urls()), asset->url);
    // The override is static and would otherwise still name this test's temporary directory after
    // it is removed.
    PhotoLibrary::setRootOverride({});
}
