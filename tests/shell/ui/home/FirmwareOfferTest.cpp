#include "shell/ui/home/FirmwareOffer.h"

#include <gtest/gtest.h>

TEST(FirmwareOfferTest, OfferedOnlyToAChargedNewerReaderWithOldFirmware)
{
    struct Case
    {
        int battery;
        int apiLevel;
        std::optional<QString> version;
        bool offered;
    };
    const Case cases[] = {
        {2, 2, QStringLiteral("2.0.0.5"), true},
        {3, 2, QStringLiteral("1.9"), true},
        {1, 2, QStringLiteral("2.0.0.5"), false}, // low battery
        {-1, 2, QStringLiteral("2.0.0.5"), false}, // battery unknown
        {2, 1, QStringLiteral("2.0.0.5"), false}, // first-generation reader
        {2, 2, QStringLiteral("2.0.0.6"), false}, // already the newest
        {2, 2, QStringLiteral("2.1"), false}, // newer than what the application carries
        {2, 2, QStringLiteral("2.0.0.10"), false}, // numbers, not text: 10 > 6
        {2, 2, std::nullopt, false}, // the reader gave no version
        {2, 2, QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
            << c.battery << " " << c.apiLevel << " " << (c.version ? c.version->toStdString() : "(none)"));
        EXPECT_EQ(shouldOfferFirmwareUpgrade(c.battery, c.apiLevel, c.version), c.offered);
    }
}
