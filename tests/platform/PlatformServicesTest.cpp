/*
 * Checks the small platform services: EXIF orientation and image size, the replaceable clock and
 * system information, free space queries, and the recording alert presenter. The replaceable ones
 * follow one pattern, in which setCurrent() or install() puts a double behind current(). The
 * doubles belong to the test, so it restores the real service, or destroys the recorder, before it
 * ends. The alert test plays both sides, raising alerts through AlertPresenter and answering them
 * by index through the recorder.
 */
#include "platform/Alerts.h"
#include "platform/Clock.h"
#include "platform/Image.h"
#include "platform/RecordingAlertPresenter.h"
#include "platform/SystemInfo.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

TEST(Image, OrientationFromExifCoversTheEightValuesAndDefaultsToUp)
{
    // Besides 1 to 8 the table holds the neighbours 0 and 9 and a negative value; -6 shows that
    // the sign is not dropped, since 6 would give Right.
    const std::pair<int, ImageOrientation> cases[] = {
        {1, ImageOrientation::Up},
        {2, ImageOrientation::UpMirrored},
        {3, ImageOrientation::Down},
        {4, ImageOrientation::DownMirrored},
        {5, ImageOrientation::LeftMirrored},
        {6, ImageOrientation::Right},
        {7, ImageOrientation::RightMirrored},
        {8, ImageOrientation::Left},
        {0, ImageOrientation::Up},
        {9, ImageOrientation::Up},
        {-6, ImageOrientation::Up},
    };
    for (const auto &[exif, expected] : cases)
        EXPECT_EQ(orientationFromExif(exif), expected) << "EXIF " << exif;

    // 40 by 20 pixels at scale 2 make 20 by 10 units, and orientation 6 is a quarter turn, so
    // width and height swap to 10 by 20.
    Image rotated {QImage(40, 20, QImage::Format_RGB32), 2.0, orientationFromExif(6)};
    EXPECT_EQ(rotated.size(), QSizeF(10, 20));
}

TEST(PlatformServices, InstalledDoublesAreUsedAndNullRestoresTheRealOnes)
{
    struct FixedClock : Clock
    {
        QDateTime now() const override { return QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC); }
    } fixed;
    Clock::setCurrent(&fixed);
    EXPECT_EQ(Clock::current()->now().date(), QDate(2001, 2, 3));
    Clock::setCurrent(nullptr);
    // The fixed clock answers 2001, so a year after 2020 shows that the real one is back.
    EXPECT_GT(Clock::current()->now().date().year(), 2020);

    struct TinyDisk : SystemInfo
    {
        qint64 freeSpace(const QString &) const override { return 5; }
        QString machineName() const override { return QStringLiteral("iPad2,5"); }
    } tiny;
    SystemInfo::setCurrent(&tiny);
    EXPECT_EQ(SystemInfo::current()->freeSpace(QStringLiteral("/")), 5);
    EXPECT_EQ(SystemInfo::current()->machineName(), QStringLiteral("iPad2,5"));
    SystemInfo::setCurrent(nullptr);
    EXPECT_FALSE(SystemInfo::current()->machineName().isEmpty());
}

TEST(PlatformServices, FreeSpaceOfExistingMissingAndEmptyPaths)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const SystemInfo *info = SystemInfo::current();
    EXPECT_GT(info->freeSpace(dir.path()), 0);
    // A folder not created yet is answered for the file system it would live on.
    EXPECT_GT(info->freeSpace(dir.filePath(QStringLiteral("not/yet/here"))), 0);
    // -1 keeps a question without a path apart from 0, which would mean a full file system.
    EXPECT_EQ(info->freeSpace(QString()), -1);
}

TEST(RecordingAlertPresenter, RecordsEveryAlertAndAnswersOnlyLiveContexts)
{
    EXPECT_NE(AlertPresenter::current(), nullptr) << "a silent presenter stands in when none is installed";
    AlertPresenter::current()->showMessage(QStringLiteral("nobody listens"), QString());

    auto recorder = std::make_unique<RecordingAlertPresenter>();
    recorder->install();
    ASSERT_EQ(AlertPresenter::current(), recorder.get());

    QObject screen;
    auto goneScreen = std::make_unique<QObject>();
    QList<std::tuple<int, int, QString>> answers;
    AlertPresenter *alerts = AlertPresenter::current();
    alerts->showMessage(QStringLiteral("Done"), QStringLiteral("Tip"));
    alerts->showConfirmation(10, QStringLiteral("Overwrite?"), QStringLiteral("a.jpg exists"),
        {QStringLiteral("Skip"), QStringLiteral("Replace")}, &screen, [&](int tag, int button) {
            answers.append({tag, button, QString()});
        });
    alerts->showTextInput(7, QStringLiteral("Password"), QString(), QStringLiteral("old"), true,
        {QStringLiteral("Cancel"), QStringLiteral("OK")}, &screen,
        [&](int tag, int button, const QString &text) {
            answers.append({tag, button, text});
        });
    alerts->showConfirmation(4096, QStringLiteral("Reboot?"), QString(), {QStringLiteral("OK")},
        goneScreen.get(), [&](int tag, int button) {
            answers.append({tag, button, QString()});
        });

    const QList<RecordingAlertPresenter::Alert> recorded = recorder->alerts();
    // Four alerts, because the one shown before install() went to the silent presenter.
    ASSERT_EQ(recorded.size(), 4);
    EXPECT_EQ(recorded[0].kind, RecordingAlertPresenter::Kind::Message);
    EXPECT_EQ(recorded[0].title, QStringLiteral("Tip"));
    EXPECT_EQ(recorded[1].tag, 10);
    EXPECT_EQ(recorded[1].buttons, (QStringList {QStringLiteral("Skip"), QStringLiteral("Replace")}));
    EXPECT_EQ(recorded[2].kind, RecordingAlertPresenter::Kind::TextInput);
    EXPECT_TRUE(recorded[2].secure);
    EXPECT_EQ(recorded[2].text, QStringLiteral("old"));
    EXPECT_EQ(recorder->last().tag, 4096);

    // answer() takes the alert's index in the recorded list and then the button, while the handler
    // is given the tag. Index 1 with button 1 therefore reports {10, 1}.
    EXPECT_FALSE(recorder->answer(0, 0)) << "a message has no answer";
    EXPECT_TRUE(recorder->answer(1, 1));
    EXPECT_FALSE(recorder->answer(1, 0)) << "each alert is answered once";
    EXPECT_TRUE(recorder->answer(2, 1, QStringLiteral("new")));
    // The fourth alert was raised with this object as its context. Once the object is destroyed
    // the handler must not run, and answerLast() reports that with false.
    goneScreen.reset();
    EXPECT_FALSE(recorder->answerLast(0)) << "the screen that asked has gone";
    // Index 9 lies past the four recorded alerts and is refused.
    EXPECT_FALSE(recorder->answer(9, 0));
    EXPECT_EQ(
        answers, (QList<std::tuple<int, int, QString>> {{10, 1, QString()}, {7, 1, QStringLiteral("new")}}));

    // Destroying the recorder while it is installed has to withdraw it, or current() would hand a
    // dangling pointer to the next caller.
    recorder.reset();
    EXPECT_NE(AlertPresenter::current(), nullptr) << "a destroyed recorder must not stay installed";
    AlertPresenter::current()->showMessage(QStringLiteral("still fine"), QString());
}
