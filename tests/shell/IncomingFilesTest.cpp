/*
 * Follows a file handed to the application from outside: copied into an Inbox folder under the
 * documents folder, then moved from there into the documents under a free name. copyIntoInbox
 * reports the copy's path or an error, and moveIntoDocuments takes that path and gives the stored
 * one, or an empty string on failure. The tests check contents after each step, so that neither
 * the source nor a file already in the documents is lost. They also tell an Inbox made for a
 * hand-in, which goes after the move, from a folder of that name made by the user, which stays.
 */
#include "shell/IncomingFiles.h"
#include "ShellFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

using TestSupport::readFile;
using TestSupport::writeFile;

class IncomingFilesTest : public ShellFixture
{ };

TEST_F(IncomingFilesTest, CopiesARegularFileAndLeavesTheSourceInPlace)
{
    const QString source = outside(QStringLiteral("report.pdf"));
    ASSERT_TRUE(writeFile(source, "%PDF-1.4 body"));
    {
        // The block closes the file before it is copied, so the new time is already in place.
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // A fixed time in the past: a copy stamped with the moment of copying would fail the
        // comparison of lastModified() below.
        ASSERT_TRUE(file.setFileTime(
            QDateTime(QDate(2020, 5, 1), QTime(12, 0), Qt::UTC), QFileDevice::FileModificationTime));
    }

    const auto copy = IncomingFiles::copyIntoInbox(source, docs());
    ASSERT_TRUE(copy.ok()) << copy.error.toStdString();
    EXPECT_EQ(copy.inboxFile, docs() + QStringLiteral("/Inbox/report.pdf"));
    EXPECT_EQ(readFile(copy.inboxFile), QByteArray("%PDF-1.4 body"));
    EXPECT_EQ(readFile(source), QByteArray("%PDF-1.4 body"));
    EXPECT_EQ(QFileInfo(copy.inboxFile).lastModified(), QFileInfo(source).lastModified());

    // A second hand-in of the same name replaces the older Inbox copy the first one made.
    ASSERT_TRUE(writeFile(source, "second"));
    // The first copy was never moved out of the Inbox, so its name is still taken when this one
    // arrives.
    const auto again = IncomingFiles::copyIntoInbox(source, docs());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(readFile(again.inboxFile), QByteArray("second"));
}

TEST_F(IncomingFilesTest, AcceptsOnlyWhatLeadsToARegularFile)
{
    const QString regular = outside(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(writeFile(regular, "jpeg"));
    const QString folder = outside(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = outside(QStringLiteral("pipe"));
    // Opening a pipe for reading normally blocks until a writer turns up, so it has to be refused
    // by its type and not by trying to read it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkToFile = outside(QStringLiteral("link.jpg"));
    ASSERT_TRUE(QFile::link(regular, linkToFile));
    const QString linkToFolder = outside(QStringLiteral("linkdir"));
    ASSERT_TRUE(QFile::link(folder, linkToFolder));
    const QString dangling = outside(QStringLiteral("dangling"));
    // A link can be made to a target that doesn't exist, which gives a path that is there as a
    // link but leads nowhere.
    ASSERT_TRUE(QFile::link(outside(QStringLiteral("gone")), dangling));

    // Links are judged by what they lead to: the link to the photo is accepted, the link to the
    // folder is not. The empty path is refused like a missing file.
    const struct
    {
        QString path;
        bool accepted;
    } cases[] = {
        {regular, true},
        {linkToFile, true},
        {folder, false},
        {fifo, false},
        {linkToFolder, false},
        {QStringLiteral("/dev/null"), false},
        {dangling, false},
        {outside(QStringLiteral("missing.txt")), false},
        {QString(), false},
    };
    for (const auto &c : cases) {
        const auto copy = IncomingFiles::copyIntoInbox(c.path, docs());
        // The error text goes into the message, so a case refused for an unexpected reason can be
        // read from the output.
        EXPECT_EQ(copy.ok(), c.accepted) << c.path.toStdString() << ": " << copy.error.toStdString();
        if (!c.accepted) {
            EXPECT_FALSE(copy.error.isEmpty()) << c.path.toStdString();
        }
    }
    // The link's copy holds the file's bytes, not a link.
    EXPECT_FALSE(QFileInfo(docs() + QStringLiteral("/Inbox/link.jpg")).isSymLink());
    // The copy carries the name of the link that was handed in, not photo.jpg, the name of its
    // target.
    EXPECT_EQ(readFile(docs() + QStringLiteral("/Inbox/link.jpg")), QByteArray("jpeg"));
    // A refused hand-in leaves nothing in the Inbox under its name.
    EXPECT_FALSE(QFileInfo::exists(docs() + QStringLiteral("/Inbox/pipe")));
    EXPECT_FALSE(QFileInfo::exists(docs() + QStringLiteral("/Inbox/folder")));
}

TEST_F(IncomingFilesTest, MovesToTheNextFreeNumberedNameAndDeletesTheInbox)
{
    // Takes the plain name beforehand, so that the first hand-in has to move on to a number.
    ASSERT_TRUE(writeFile(docs() + QStringLiteral("/report.pdf"), "original"));
    // The steps share one documents folder and build on each other. The first stores report(1).pdf
    // because report.pdf is taken. The second is handed in as report(1).pdf, finds that name taken
    // too and becomes report(2).pdf, not report(1)(1).pdf. The last has no extension and a free
    // name, which it keeps.
    const struct
    {
        QString handedIn;
        QString stored;
    } steps[] = {
        {QStringLiteral("report.pdf"), QStringLiteral("report(1).pdf")},
        // The numbered suffix is replaced, not extended.
        {QStringLiteral("report(1).pdf"), QStringLiteral("report(2).pdf")},
        {QStringLiteral("notes"), QStringLiteral("notes")},
    };
    for (const auto &step : steps) {
        const QString source = outside(step.handedIn);
        // Each file holds its own handed-in name, so the content read back shows which hand-in
        // ended up at the target.
        ASSERT_TRUE(writeFile(source, step.handedIn.toUtf8()));
        const auto copy = IncomingFiles::copyIntoInbox(source, docs());
        ASSERT_TRUE(copy.ok());
        EXPECT_TRUE(IncomingFiles::isInInbox(copy.inboxFile, docs()));
        const QString target = IncomingFiles::moveIntoDocuments(copy.inboxFile, docs());
        EXPECT_EQ(target, docs() + QLatin1Char('/') + step.stored);
        EXPECT_EQ(readFile(target), step.handedIn.toUtf8());
        // The Inbox was made for this copy and holds nothing else after the move, so it goes; the
        // next step's copy makes it anew.
        EXPECT_FALSE(QFileInfo::exists(IncomingFiles::inboxPath(docs())));
    }
    // The numbering has left the file that first held the name untouched.
    EXPECT_EQ(readFile(docs() + QStringLiteral("/report.pdf")), QByteArray("original"));
}

TEST_F(IncomingFilesTest, AFailedMoveKeepsTheInboxCopy)
{
    const QString inbox = IncomingFiles::inboxPath(docs());
    const QString missing = inbox + QStringLiteral("/never-copied.txt");
    ASSERT_TRUE(writeFile(inbox + QStringLiteral("/other.txt"), "kept"));
    // An empty result is the sign of failure. The Inbox must survive it, since another copy may
    // still be waiting there.
    EXPECT_TRUE(IncomingFiles::moveIntoDocuments(missing, docs()).isEmpty());
    EXPECT_EQ(readFile(inbox + QStringLiteral("/other.txt")), QByteArray("kept"));

    EXPECT_FALSE(IncomingFiles::isInInbox(docs() + QStringLiteral("/report.pdf"), docs()));
    // Only files directly in the Inbox count, not those in a folder below it.
    EXPECT_FALSE(IncomingFiles::isInInbox(inbox + QStringLiteral("/sub/x.txt"), docs()));
}

TEST_F(IncomingFilesTest, TheUsersOwnInboxAndItsFilesStay)
{
    const QString inbox = IncomingFiles::inboxPath(docs());
    const struct
    {
        const char *label;
        QStringList userFiles; // what the user keeps in a folder of their own called "Inbox"
    } cases[] = {
        {"an empty folder", {}},
        {"a folder with files, one of the handed-in name",
            {QStringLiteral("mine.txt"), QStringLiteral("report.pdf")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one documents folder, so both the Inbox and the stored file of the round
        // before are cleared. With the old report.pdf still there, the second round would store
        // report(1).pdf and fail the check of the target.
        QDir(inbox).removeRecursively();
        QFile::remove(docs() + QStringLiteral("/report.pdf"));
        ASSERT_TRUE(QDir().mkpath(inbox));
        // The contents differ from the "handed in" text, so an overwritten file of the user's
        // would show.
        for (const QString &name : c.userFiles)
            ASSERT_TRUE(writeFile(inbox + QLatin1Char('/') + name, "the user's " + name.toUtf8()));
        const QString source = outside(QStringLiteral("report.pdf"));
        ASSERT_TRUE(writeFile(source, "handed in"));

        // In the second case the user's Inbox already holds a report.pdf. It has to survive, so
        // the copy needs a place of its own, and isHandedInCopy must still recognise it there.
        const auto copy = IncomingFiles::copyIntoInbox(source, docs());
        ASSERT_TRUE(copy.ok()) << copy.error.toStdString();
        EXPECT_TRUE(IncomingFiles::isHandedInCopy(copy.inboxFile, docs()));
        const QString target = IncomingFiles::moveIntoDocuments(copy.inboxFile, docs());
        // Stored under the name it was handed in under.
        EXPECT_EQ(target, docs() + QStringLiteral("/report.pdf"));
        EXPECT_EQ(readFile(target), QByteArray("handed in"));
        // Unlike an Inbox made for the hand-in, one that was there before stays, even when it is
        // empty.
        EXPECT_TRUE(QFileInfo(inbox).isDir());
        for (const QString &name : c.userFiles)
            EXPECT_EQ(readFile(inbox + QLatin1Char('/') + name), "the user's " + name.toUtf8());
        // A file of the user's is never taken for a hand-in's copy.
        for (const QString &name : c.userFiles)
            EXPECT_FALSE(IncomingFiles::isHandedInCopy(inbox + QLatin1Char('/') + name, docs()));
    }

    // A file that holds the name is the user's too: the hand-in is refused and the file stays.
    QDir(inbox).removeRecursively();
    // The folder is cleared away first, as a file can't be written where a folder of the same name
    // stands.
    ASSERT_TRUE(writeFile(inbox, "a file called Inbox"));
    // The source from the last round is still in place, so the refusal comes from the file in the
    // Inbox's way and not from a missing source.
    EXPECT_FALSE(IncomingFiles::copyIntoInbox(outside(QStringLiteral("report.pdf")), docs()).ok());
    EXPECT_EQ(readFile(inbox), QByteArray("a file called Inbox"));
}
