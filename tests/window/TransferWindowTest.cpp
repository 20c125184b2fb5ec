/*
 * Runs transfers through the real window and checks them on both sides: in the files of the
 * reader's storage and of the documents folder, and in what OCR reads from the screen. A test puts
 * its files in place, calls startAll, opens a folder, and passes through chooseForTransfer and
 * finishInChooser in that order, since the second expects the chooser that the first leaves open.
 * File results are polled, because a transfer goes on after the click that starts it.
 */
#include "WindowTest.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Copying and moving between the USB drive and Offline Files as a user does it: the explorer's
// select mode, the destination chooser, the overwrite question and the progress bar.
namespace {

// OCR may read a name's dot as "," or "-": a name counts as listed when its stem is read.
QString stem(const QString &name)
{
    // "Alpha.txt" gives "Alpha". Without a dot indexOf returns -1, and left(-1) returns the whole
    // name.
    return name.left(name.indexOf(QLatin1Char('.')));
}

bool lists(const ScreenText &text, const QStringList &names)
{
    return std::all_of(names.cbegin(), names.cend(),
        [&](const QString &name) { return text.findWordContaining(stem(name)).has_value(); });
}

// A file that can't be opened gives the same empty result as an empty one, so a poll can compare
// against expected bytes before the file exists.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TransferWindowTest : public WindowTest, public ::testing::WithParamInterface<Idiom>
{
protected:
    void startAll(const QStringList &readerArgs = {})
    {
        startReader(readerArgs);
        startApp(GetParam());
        ASSERT_TRUE(waitForText(QStringLiteral("Zembrik-Window"))) << "the reader was not found";
    }

    // Item `index` of the `count` items spread over the explorer's bottom toolbar.
    void clickToolbarItem(int index, int count)
    {
        const QSize size = windowRect().size();
        const int edge = 29;
        // The first and last items lie 29 pixels from the sides and the rest are spaced evenly
        // between them. In a window 320 wide, item 2 of 4 is at 29 + 2 * 262 / 3 = 203. `count`
        // must be at least 2, or the division is by zero.
        click(QPoint(edge + index * (size.width() - 2 * edge) / (count - 1), size.height() - 22));
    }

    bool waitForListed(const QStringList &names)
    {
        ScreenText seen;
        const bool shown =
            waitForScreen([&](const ScreenText &text) { return lists(text, names); }, Bound, &seen);
        if (!shown)
            ADD_FAILURE() << "not listed: " << names.join(QLatin1Char(' ')).toStdString() << "\n"
                          << seen.text().toStdString();
        return shown;
    }

    // Selects `names` in the open explorer and hands them to the chooser with the copy button.
    void chooseForTransfer(const QStringList &names)
    {
        // Select mode changes the toolbar from five items to four, hence the different counts in
        // the two toolbar clicks here.
        clickToolbarItem(0, 5); // select
        ScreenText seen;
        // The reading that satisfied the wait also supplies the click positions, so every name is
        // known to be in it. All names are clicked from this one reading, so the rows must stay
        // where they are while they are selected.
        ASSERT_TRUE(waitForScreen([&](const ScreenText &text) { return lists(text, names); }, Bound, &seen));
        for (const QString &name : names)
            click(seen.findWordContaining(stem(name))->center() - windowRect().topLeft());
        clickToolbarItem(2, 4); // copy or move
        ASSERT_TRUE(waitForText(QStringLiteral("Choose a Destination")));
    }

    // In the chooser: opens `destination` and presses `button` ("Copy" or "Move").
    void finishInChooser(const QString &destination, const QString &button)
    {
        // One level is opened here. For a deeper folder the caller clicks the parent first, as the
        // move to "Returned" does with "USB Drive".
        ASSERT_TRUE(clickText(destination));
        ASSERT_TRUE(waitForScreen([](const ScreenText &text) {
            return text.contains(QStringLiteral("Move")) && text.contains(QStringLiteral("Copy"));
        }));
        ASSERT_TRUE(clickText(button));
    }

    // Clicks the one button of an open question that reads exactly `word` (not "`word` all").
    bool clickAnswer(const QString &word)
    {
        ScreenText seen;
        const auto single = [&](const ScreenText &text) -> std::optional<QRect> {
            for (const ScreenWord &candidate : text.words()) {
                if (candidate.text != word)
                    continue;
                // A word counts as part of an "all" button when "all" follows on the same line
                // less than 30 pixels away. With "Skip" ending at x = 100, an "all" starting at
                // 108 rules it out, while one starting at 140 does not.
                const bool widened =
                    std::any_of(text.words().cbegin(), text.words().cend(), [&](const ScreenWord &next) {
                        return next.line == candidate.line &&
                            next.text.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0 &&
                            next.box.left() > candidate.box.right() &&
                            next.box.left() - candidate.box.right() < 30;
                    });
                if (!widened)
                    return candidate.box;
            }
            return std::nullopt;
        };
        // `seen` holds the reading that passed the wait, so the second search below finds the
        // button again.
        if (!waitForScreen([&](const ScreenText &text) { return single(text).has_value(); }, Bound, &seen))
            return false;
        click(single(seen)->center() - windowRect().topLeft());
        return true;
    }
};

TEST_P(TransferWindowTest, CopiesThreeFilesAndMovesOneBack)
{
    const QStringList names {
        QStringLiteral("Alpha.txt"), QStringLiteral("Beta.pdf"), QStringLiteral("Gamma.jpg")};
    // The content carries the file's own name, so a copy that mixed up two files would not match.
    for (const QString &name : names)
        putOnReader(QStringLiteral("usb1/") + name, name.toUtf8() + " bytes");
    // This file brings the folder "Returned" into being on the drive, as the destination for the
    // move back.
    putOnReader(QStringLiteral("usb1/Returned/keep.txt"));
    startAll();

    ASSERT_TRUE(clickText(QStringLiteral("USB Drive")));
    ASSERT_TRUE(waitForListed(names));
    chooseForTransfer(names);
    finishInChooser(QStringLiteral("Offline Files"), QStringLiteral("Copy"));
    // Compares contents and not mere existence, so a half-written copy keeps the wait going.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            return std::all_of(names.cbegin(), names.cend(),
                [&](const QString &n) { return contentOf(documents(n)) == n.toUtf8() + " bytes"; });
        },
        Bound));
    for (const QString &name : names)
        EXPECT_TRUE(QFileInfo::exists(readerStorage(QStringLiteral("usb1/") + name)))
            << "a copy keeps its source";

    // Into all of Offline Files, and Beta back to the drive's folder.
    pressKeys(QStringLiteral("alt+Left"));
    ASSERT_TRUE(clickText(QStringLiteral("SEE ALL")));
    ASSERT_TRUE(waitForListed(names));
    chooseForTransfer({QStringLiteral("Beta.pdf")});
    ASSERT_TRUE(clickText(QStringLiteral("USB Drive")));
    finishInChooser(QStringLiteral("Returned"), QStringLiteral("Move"));
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            return contentOf(readerStorage(QStringLiteral("usb1/Returned/Beta.pdf"))) == "Beta.pdf bytes";
        },
        Bound));
    // The source is polled separately, as it may still exist for a moment after the destination is
    // complete.
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return !QFileInfo::exists(documents(QStringLiteral("Beta.pdf"))); }, Bound))
        << "a move removes its source";
    EXPECT_TRUE(QFileInfo::exists(documents(QStringLiteral("Alpha.txt"))));
    EXPECT_TRUE(QFileInfo::exists(documents(QStringLiteral("Gamma.jpg"))));
    // The list follows: Beta is gone from Offline Files, the others stay.
    ScreenText seen;
    // Beta's absence alone would also hold for a blank or badly read screen, so the other two
    // names must be read at the same time.
    EXPECT_TRUE(waitForScreen(
        [](const ScreenText &text) {
            return !text.findWordContaining(QStringLiteral("Beta")) &&
                lists(text, {QStringLiteral("Alpha.txt"), QStringLiteral("Gamma.jpg")});
        },
        20000, &seen))
        << seen.text().toStdString();
}

TEST_P(TransferWindowTest, OverwriteQuestionSkipsOrReplaces)
{
    putOnReader(QStringLiteral("usb1/Notes.txt"), "from the drive");
    ASSERT_TRUE(TestSupport::writeFile(documents(QStringLiteral("Notes.txt")), "kept offline"));
    startAll();
    ASSERT_TRUE(clickTextUntil(QStringLiteral("USB Drive"), QStringLiteral("Notes.txt")));
    ASSERT_TRUE(waitForListed({QStringLiteral("Notes.txt")}));

    struct Case
    {
        QString answer;
        QByteArray expected;
    };
    // The order matters: Skip leaves "kept offline" in place, which the first round checks and the
    // second then replaces. After an Overwrite, the file would already hold "from the drive" and
    // Skip's expected content could not be met.
    for (const Case &step : {Case {QStringLiteral("Skip"), "kept offline"},
             Case {QStringLiteral("Overwrite"), "from the drive"}}) {
        SCOPED_TRACE(step.answer.toStdString());
        chooseForTransfer({QStringLiteral("Notes.txt")});
        finishInChooser(QStringLiteral("Offline Files"), QStringLiteral("Copy"));
        ScreenText seen;
        ASSERT_TRUE(waitForText(QStringLiteral("File already exists: Notes.txt"), Bound, &seen))
            << seen.text().toStdString();
        readScreen(QStringLiteral("question"));
        ASSERT_TRUE(clickAnswer(step.answer));
        // The question must be gone and the list readable again before the next round selects the
        // file.
        ASSERT_TRUE(waitForScreen([](const ScreenText &text) {
            return !text.contains(QStringLiteral("already exists:")) &&
                lists(text, {QStringLiteral("Notes.txt")});
        }));
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] { return contentOf(documents(QStringLiteral("Notes.txt"))) == step.expected; }, Bound))
            << contentOf(documents(QStringLiteral("Notes.txt"))).toStdString();
        EXPECT_EQ(contentOf(readerStorage(QStringLiteral("usb1/Notes.txt"))), "from the drive");
    }
}

TEST_P(TransferWindowTest, ProgressBarShowsAndCancelLeavesNoCopy)
{
    // Big enough to take many seconds at the rate below, so the bar is seen and cancelled midway.
    const qint64 size = 12 * 1024 * 1024;
    putOnReader(QStringLiteral("usb1/Big.bin"), QByteArray(size, 'z'));
    startAll();
    QString error;
    // Limits what the reader sends. 12 MiB is about 100.7 million bits, so at 2 Mbit/s the copy
    // needs some 50 seconds. The limit is set after startAll, so finding the reader is not slowed
    // by it.
    ASSERT_TRUE(network()->shell(TestNetwork::Reader,
        QStringLiteral("tc qdisc add dev rdzk0 root tbf rate 2mbit burst 16kbit latency 2s"), &error))
        << error.toStdString();

    ASSERT_TRUE(clickText(QStringLiteral("USB Drive")));
    ASSERT_TRUE(waitForListed({QStringLiteral("Big.bin")}));
    chooseForTransfer({QStringLiteral("Big.bin")});
    finishInChooser(QStringLiteral("Offline Files"), QStringLiteral("Copy"));

    // The bar sits a little above the toolbar: its filled part is a run of the bar's blue.
    const auto filled = [this](const QImage &screen, int *row) {
        // Searches the 60 pixel rows above the 44-pixel toolbar and returns the largest number of
        // matching pixels in one row, which grows with the bar's filled part. `row` receives that
        // row, the topmost one on a tie, and keeps its old value when nothing matches.
        const QSize size = windowRect().size();
        int best = 0;
        for (int y = size.height() - 44 - 60; y < size.height() - 44; ++y) {
            int count = 0;
            for (int x = 0; x < size.width(); ++x) {
                const QColor c = pixel(screen, QPoint(x, y));
                if (qAbs(c.red() - 34) < 12 && qAbs(c.green() - 116) < 12 && qAbs(c.blue() - 215) < 12)
                    ++count;
            }
            if (count > best) {
                best = count;
                *row = y;
            }
        }
        return best;
    };
    int row = -1;
    int first = 0;
    // The assignment inside the condition keeps the width that ended the wait, as the starting
    // point for the comparison below.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (first = filled(screenshot(), &row)) > 0; }, Bound))
        << "no progress was drawn";
    int later = 0;
    EXPECT_TRUE(TestSupport::waitUntil([&] { return (later = filled(screenshot(), &row)) > first; }, Bound))
        << "the bar did not advance from " << first;
    // With the file already in place under its final name, cancelling would prove nothing.
    ASSERT_FALSE(QFileInfo::exists(documents(QStringLiteral("Big.bin"))))
        << "finished before it was cancelled";

    // `row` comes from the last reading that found the bar, so the click lands on the bar itself.
    click(QPoint(windowRect().width() / 2, row));
    ASSERT_TRUE(waitForText(QStringLiteral("Do you want to cancel?")));
    ASSERT_TRUE(clickText(QStringLiteral("Yes")));
    // The bar goes away and nothing of the file is left in Offline Files, finished or partial.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return filled(screenshot(), &row) == 0; }, Bound));
    // Hidden entries are listed too, so a partial file under a name such as ".Big.bin.part" would
    // be noticed.
    const auto leftovers = [this] {
        return QDir(documents())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] {
            const QStringList left = leftovers();
            return std::none_of(left.cbegin(), left.cend(),
                [](const QString &n) { return n.contains(QLatin1String("Big.bin")); });
        },
        20000))
        << leftovers().join(QLatin1Char(' ')).toStdString();
    // Cancelling must leave the source on the drive at its full size.
    EXPECT_EQ(QFileInfo(readerStorage(QStringLiteral("usb1/Big.bin"))).size(), size);
}

// Both layouts run the same steps, as the toolbar and bar positions are worked out from the
// window's current size.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TransferWindowTest, ::testing::Values(Idiom::Phone, Idiom::Tablet), idiomName);

} // namespace
