#include "TransferTestSupport.h"

#include "files/TransferLeftovers.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/time.h>

using TestSupport::writeFile;

namespace {

// Dates a file or folder back by an hour, as a leftover of an earlier run would be.
bool age(const QString &path)
{
    const time_t then = time(nullptr) - 3600;
    const struct timeval times[2] = {{then, 0}, {then, 0}};
    return ::lutimes(QFile::encodeName(path).constData(), times) == 0;
}

} // namespace

class LeftoverTest : public TransferTest
{ };

TEST_F(LeftoverTest, OnlyTheApplicationsOwnAbandonedTemporariesGo)
{
    const struct
    {
        const char *path; // below the documents folder; a "/" at the end makes a folder with a file
        bool old;
        bool goesWithTransfer; // removed by the next transfer into "in"
        bool goesAtStart; // removed by the sweep at start
    } cases[] = {
        {"in/.a.bin.part-0123456789ab", true, true, true},
        {"in/.Trip.part-00000000abcd/", true, true, true},
        {"in/.b.bin.part-00000000000f", false, false, false}, // a running transfer's
        {"in/.c.bin.part-0123456789AB", true, false, false},
        {"in/.d.bin.part-0123456789a", true, false, false},
        {"in/e.bin.part-0123456789ab", true, false, false},
        {"in/.hidden", true, false, false},
        {"deep/er/.f.mov.part-aaaaaaaaaaaa", true, false, true},
        {".Settings/.settings.AbCdEf", true, false, true},
        {".Settings/.settings.AbCdE1", true, false, false},
        {".Settings/cloud.list.QwErTy", true, false, true},
        {".Settings/other.list.QwErTy", true, false, false},
        {".Settings/MediaMetaData/192.168.1.1.mdb.QwErTy", true, false, true},
        {".Settings/MediaMetaData/192.168.1.1.mdb", true, false, false},
        {"notes/.settings.AbCdEf", true, false, false},
    };
    for (const auto &c : cases) {
        QString path = docPath(QString::fromLatin1(c.path));
        const bool folder = path.endsWith(QLatin1Char('/'));
        if (folder)
            path.chop(1);
        ASSERT_TRUE(writeFile(folder ? path + QStringLiteral("/photo.jpg") : path, "x"));
        if (c.old) {
            ASSERT_TRUE(!folder || age(path + QStringLiteral("/photo.jpg")));
            ASSERT_TRUE(age(path));
        }
    }
    const auto check = [&](bool afterStart) {
        for (const auto &c : cases) {
            QString path = docPath(QString::fromLatin1(c.path));
            if (path.endsWith(QLatin1Char('/')))
                path.chop(1);
            const bool gone = afterStart ? c.goesAtStart : c.goesWithTransfer;
            EXPECT_EQ(QFileInfo::exists(path), !gone)
                << c.path << (afterStart ? " at start" : " by a transfer");
        }
    };

    ASSERT_TRUE(writeFile(docPath(QStringLiteral("src.txt")), "s"));
    queue({localUrl(QStringLiteral("src.txt"))}, localUrl(QStringLiteral("in/")));
    ASSERT_TRUE(waitIdle());
    check(false);

    FileHandle::instance()->removeLeftovers(docs());
    // Stopping the transfer engine joins the clean-up.
    FileHandle::resetForTesting();
    check(true);
}
