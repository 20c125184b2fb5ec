/*
 * Checks where documents, settings and temporary files are kept, and what prepareTemporaryFolder
 * may empty. The fixture points the XDG variables into a scratch folder, so the default paths
 * resolve there, and clears both overrides before and after each test because they outlive it. The
 * temporary folder tests plant files and links, prepare the folder, then look at what is left and
 * at the permission bits.
 */
#include "platform/AppPaths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace {

// Returns the permission bits, or -1 when stat fails, so a missing folder can never pass for 0700.
int modeOf(const QString &path)
{
    struct stat st
    { };
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type: a directory's 040700 becomes 0700. The set-id and sticky bits
    // stay in and would show as a difference.
    return int(st.st_mode & 07777);
}

// Points the standard locations into a scratch folder for the test's lifetime.
class AppPathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running, so nothing is emptied
        // without a valid scratch folder.
        ASSERT_TRUE(m_home.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("cache"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        AppPaths::setDocumentsOverride({});
        AppPaths::setTemporaryOverride({});
    }
    void TearDown() override
    {
        AppPaths::setDocumentsOverride({});
        AppPaths::setTemporaryOverride({});
    }
    QTemporaryDir m_home;
};

} // namespace

TEST_F(AppPathsTest, DocumentsDefaultAndOverride)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Proves that the redirection took effect before the paths are compared.
    ASSERT_TRUE(data.startsWith(m_home.path()));
    EXPECT_EQ(AppPaths::documentsPath(), data + QStringLiteral("/Documents"));
    EXPECT_EQ(AppPaths::settingsPath(), data + QStringLiteral("/Documents/.Settings"));

    const QString chosen = m_home.filePath(QStringLiteral("chosen"));
    // The trailing slash must be dropped, or the settings path would come out with two slashes in
    // a row.
    AppPaths::setDocumentsOverride(chosen + QStringLiteral("/"));
    EXPECT_EQ(AppPaths::documentsPath(), chosen);
    EXPECT_EQ(AppPaths::settingsPath(), chosen + QStringLiteral("/.Settings"));
}

TEST_F(AppPathsTest, TemporaryFolderIsPrivateEmptiedAndNeverTheSharedOne)
{
    const QString temp = AppPaths::temporaryPath();
    // Stop before emptying anything if the folder is not the private one.
    ASSERT_TRUE(temp.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u'/'));
    // The second guard: even a correct cache location has to be inside the scratch folder before
    // the test lets it be emptied.
    ASSERT_TRUE(temp.startsWith(m_home.path() + u'/'));

    // Leftovers of an earlier run, in a folder created too open.
    const QString outside = m_home.filePath(QStringLiteral("outside"));
    // This file is reachable from the temporary folder only through the link made below. Emptying
    // that follows links would delete it.
    ASSERT_TRUE(TestSupport::writeFile(outside + QStringLiteral("/keep.txt"), "keep"));
    ASSERT_TRUE(TestSupport::writeFile(temp + QStringLiteral("/a.txt"), "a"));
    ASSERT_TRUE(TestSupport::writeFile(temp + QStringLiteral("/.hidden"), "h"));
    ASSERT_TRUE(TestSupport::writeFile(temp + QStringLiteral("/nested/deeper/b.txt"), "b"));
    ASSERT_TRUE(QFile::link(outside, temp + QStringLiteral("/link-to-outside")));
    // The target does not exist, so an existence check on this link reports false; emptying must
    // remove it all the same.
    ASSERT_TRUE(QFile::link(temp + QStringLiteral("/gone"), temp + QStringLiteral("/dangling")));
    // Opens the folder up first, so that the 0700 found later can only come from
    // prepareTemporaryFolder.
    ASSERT_EQ(chmod(QFile::encodeName(temp).constData(), 0755), 0);

    // Lies in the real system temporary folder under a unique name and shows that the shared
    // folder was left alone.
    const QString sentinel = QDir::tempPath() + QStringLiteral("/zk-sentinel-") +
        QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(TestSupport::writeFile(sentinel, "sentinel"));

    AppPaths::prepareTemporaryFolder();
    EXPECT_TRUE(QFileInfo(temp).isDir());
    EXPECT_EQ(modeOf(temp), 0700);
    // Hidden and System are needed for the check to mean anything: a plain listing leaves out
    // ".hidden" and the dangling link.
    EXPECT_TRUE(QDir(temp)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_EQ(TestSupport::readFile(outside + QStringLiteral("/keep.txt")), "keep")
        << "a link's target must survive";
    EXPECT_TRUE(QFile::exists(sentinel));

    // A first start creates the folder itself.
    ASSERT_TRUE(QDir(temp).removeRecursively());
    AppPaths::prepareTemporaryFolder();
    EXPECT_EQ(modeOf(temp), 0700);
    // The sentinel is outside the scratch folder, which therefore does not clean it up.
    QFile::remove(sentinel);
}

TEST_F(AppPathsTest, TemporaryOverrideIsUsedAndMadePrivate)
{
    const QString own = m_home.filePath(QStringLiteral("own-temp"));
    AppPaths::setTemporaryOverride(own);
    ASSERT_EQ(AppPaths::temporaryPath(), own);
    // Writing the leftover also creates the folder, so preparing it has to tighten and empty an
    // existing folder.
    ASSERT_TRUE(TestSupport::writeFile(own + QStringLiteral("/old.part"), "x"));
    AppPaths::prepareTemporaryFolder();
    EXPECT_EQ(modeOf(own), 0700);
    EXPECT_FALSE(QFile::exists(own + QStringLiteral("/old.part")));
}

// HOME and TMPDIR point into the scratch folder, so a broken guard could only empty that.
TEST_F(AppPathsTest, OverrideNamingTheHomeOrSystemTemporaryFolderIsNeverEmptied)
{
    const QString fakeHome = m_home.filePath(QStringLiteral("home"));
    const QString fakeTmp = m_home.filePath(QStringLiteral("systmp"));
    ASSERT_TRUE(TestSupport::writeFile(fakeHome + QStringLiteral("/precious"), "p"));
    ASSERT_TRUE(TestSupport::writeFile(fakeTmp + QStringLiteral("/other-app.sock"), "s"));
    // An unset variable is kept apart from an empty one, since restoring must unset the first and
    // set the second.
    const std::optional<QByteArray> savedHome =
        qEnvironmentVariableIsSet("HOME") ? std::optional(qgetenv("HOME")) : std::nullopt;
    const std::optional<QByteArray> savedTmp =
        qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    auto restore = [](const char *name, const std::optional<QByteArray> &value) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    };
    qputenv("HOME", QFile::encodeName(fakeHome));
    qputenv("TMPDIR", QFile::encodeName(fakeTmp));
    // Confirms that Qt now takes the fake folder for the system's, before any override names it.
    ASSERT_EQ(QDir::tempPath(), fakeTmp);

    // One folder can be spelled in several ways: "systmp/" and "systmp/x/.." both mean systmp. The
    // folder x does not exist, so the last one is recognised only if the path is cleaned as text.
    for (const QString &shared :
        {fakeHome, fakeTmp + QStringLiteral("/"), fakeTmp + QStringLiteral("/x/..")}) {
        AppPaths::setTemporaryOverride(shared);
        AppPaths::prepareTemporaryFolder();
    }
    // The environment is put back before the checks, which use full paths and do not depend on it.
    restore("HOME", savedHome);
    restore("TMPDIR", savedTmp);
    EXPECT_TRUE(QFile::exists(fakeHome + QStringLiteral("/precious")));
    EXPECT_TRUE(QFile::exists(fakeTmp + QStringLiteral("/other-app.sock")));
}
