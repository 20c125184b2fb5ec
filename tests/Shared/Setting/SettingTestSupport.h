/*
 * Gives each test an isolated world for Setting: a temporary folder tree, a fixed clock, fixed
 * machine facts and a credential store that counts writes. SetUp installs the fakes through
 * process-wide setters before it builds the scoped services, and TearDown drops the services first
 * and then puts the globals back. The archive helpers read and write the settings file as CBOR
 * under the same folder tree, so a test can prepare or inspect stored state directly.
 */
#pragma once

#include "Shared/Setting/Setting.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/CredentialStore.h"
#include "platform/SystemInfo.h"
#include "support/ScopedServices.h"
#include "support/TestSupport.h"

#include <QCborMap>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

class FixedClock : public Clock
{
public:
    QDateTime now() const override { return time; }
    QDateTime time = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
};

class FakeSystemInfo : public SystemInfo
{
public:
    qint64 freeSpace(const QString &) const override { return free; }
    QString machineName() const override { return machine; }
    // The cast widens the operand before the shift, since 1 << 40 would overflow a 32-bit int. The
    // result is 1 TiB.
    qint64 free = qint64(1) << 40;
    QString machine = QStringLiteral("x86_64");
};

class CountingCredentialStore : public MemoryCredentialStore
{
public:
    bool storeNetworkPassword(const QString &network, const QString &password) override
    {
        // Counts before delegating, so a store call that fails is counted too.
        ++writes;
        return MemoryCredentialStore::storeNetworkPassword(network, password);
    }
    int writes = 0;
};

// Every test gets its own documents and temporary folders, clock, machine facts and credential store,
// and a Setting that is constructed on first use.
class SettingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        docs = QDir::cleanPath(m_root.path()) + QStringLiteral("/Documents");
        temp = QDir::cleanPath(m_root.path()) + QStringLiteral("/tmp");
        settings = docs + QStringLiteral("/.Settings");
        Clock::setCurrent(&clock);
        SystemInfo::setCurrent(&info);
        Setting::setBundleVersionOverride(QStringLiteral("4.5"));
        Setting::setTabletIdiom(true);
        services.emplace(m_root.path(), &store);
    }

    void TearDown() override
    {
        services.reset();
        Setting::setBundleVersionOverride({});
        Setting::setTabletIdiom(true);
        SystemInfo::setCurrent(nullptr);
        Clock::setCurrent(nullptr);
    }

    QString archivePath() const { return settings + QStringLiteral("/.settings"); }

    void writeArchive(const QCborMap &map) const
    {
        // A failed assertion returns from this helper only; the calling test carries on.
        ASSERT_TRUE(TestSupport::writeFile(archivePath(), map.toCborValue().toCbor()));
    }

    QCborMap readArchive() const
    {
        return QCborValue::fromCbor(TestSupport::readFile(archivePath())).toMap();
    }

    // A file inside a cache folder that tells whether the caches were cleared.
    QString placeMarker(const QString &folder) const
    {
        const QString path = settings + QLatin1Char('/') + folder + QStringLiteral("/marker.bin");
        // EXPECT is required here because ASSERT macros cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(TestSupport::writeFile(path, "x"));
        return path;
    }

    QTemporaryDir m_root;
    QString docs;
    QString temp;
    QString settings;
    FixedClock clock;
    FakeSystemInfo info;
    CountingCredentialStore store;
    // Declared after store, which it is given by pointer, so it is also destroyed before it.
    std::optional<ScopedServices> services;
};
