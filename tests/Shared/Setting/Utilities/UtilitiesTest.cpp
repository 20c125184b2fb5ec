/*
 * Checks small conversion helpers: version texts, byte counts, integers, link escaping, Base64 and
 * colour strings. The tests are mainly tables that run one helper over normal and odd input, so
 * that its lenient or strict reading is fixed value by value. They do not depend on each other,
 * but the locale test changes state of the whole process and has to put the C locale and LOCPATH
 * back before its last checks.
 */
#include "Shared/Setting/Utilities.h"

#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <string>

// A null text gives no version, but a text without digits does, with zeros. Each part is read up
// to its first non-digit, so "2.7beta.x" becomes 2, 7, 0, 0, and a fifth part is dropped.
TEST(Version, ReadsUpToFourPartsByTheirLeadingDigits)
{
    EXPECT_FALSE(Version::versionFromText(QString()).has_value());

    const auto full = Version::versionFromText(QStringLiteral("3.14.15.92.65"));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->major, 3);
    EXPECT_EQ(full->minor, 14);
    EXPECT_EQ(full->build, 15);
    EXPECT_EQ(full->revision, 92);

    const auto loose = Version::versionFromText(QStringLiteral("2.7beta.x"));
    ASSERT_TRUE(loose.has_value());
    EXPECT_EQ(loose->major, 2);
    EXPECT_EQ(loose->minor, 7);
    EXPECT_EQ(loose->build, 0);
    EXPECT_EQ(loose->revision, 0);

    const auto word = Version::versionFromText(QStringLiteral("abc"));
    ASSERT_TRUE(word.has_value());
    EXPECT_EQ(word->major, 0);
}

TEST(Version, OrdersByTheZeroPaddedText)
{
    struct Case
    {
        const char *a;
        const char *b;
        int order;
    };
    const Case cases[] = {
        {"2.0.0.6", "1.10.0.0", 1},
        {"1.1.5.2", "2.0.0.6", -1},
        {"2.0", "2.0.0.0", 0},
        {"10.0", "9.0", 1},
        {"1.2.3.4", "1.2.3.4.9", 0},
        {"1.2.3.4", "1.2.3.5", -1},
        // Six digits no longer fit the width: the texts decide, not the numbers.
        {"100000", "99999", -1},
        {"1.100000", "1.99999", -1},
    };
    for (const Case &c : cases) {
        const auto a = Version::versionFromText(QString::fromLatin1(c.a));
        const auto b = Version::versionFromText(QString::fromLatin1(c.b));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->compare(*b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(b->compare(*a), -c.order) << c.b << " vs " << c.a;
    }
}

TEST(BytesString, UsesBinaryUnitsWithOneDecimal)
{
    struct Case
    {
        qint64 bytes;
        const char *text;
    };
    // The unit is chosen before rounding: 1048575 bytes are still below 1 MB, so they print as
    // "1024.0 KB". GB is the largest unit, hence 5 * 2^40 bytes give 5120 GB. Negative counts have
    // no size to show.
    const Case cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1280, "1.2 KB"}, // an exact tie rounds to even, as printf does
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {1572864, "1.5 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.0 GB"},
        {5LL << 40, "5120.0 GB"},
        {std::numeric_limits<qint64>::max(), "8589934592.0 GB"},
        {-1, "Unknown"},
        {std::numeric_limits<qint64>::min(), "Unknown"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(getBytesString(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

TEST(BytesString, IgnoresTheUserLocale)
{
    // Qt's default locale and the C library's locale are separate settings, so each is made German
    // in turn.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(getBytesString(1572864), QStringLiteral("1.5 MB"));
    QLocale::setDefault(QLocale::c());

    // A German C library locale built for this test (a comma for the decimal point).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // QProcess::execute() returns a negative value when the program cannot be started, so a
    // missing localedef also leads to the skip below.
    const int built = QProcess::execute(QStringLiteral("localedef"),
        {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
            dir.filePath(QStringLiteral("de_DE.UTF-8"))});
    if (built != 0)
        GTEST_SKIP() << "localedef could not build de_DE";
    const char *oldLocPath = std::getenv("LOCPATH");
    // Both old values are copied into strings, because later setenv() and setlocale() calls may
    // overwrite what the returned pointers refer to.
    const std::string savedLocPath = oldLocPath ? oldLocPath : "";
    const std::string savedNumeric = std::setlocale(LC_NUMERIC, nullptr);
    // The C library looks up LOCPATH when setlocale() loads the locale, so it has to be set first.
    setenv("LOCPATH", dir.path().toLocal8Bit().constData(), 1);
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // Only the text is taken while the German locale is active; it is checked after the restore,
    // so a failed assertion cannot leave the locale behind for other tests.
    const QString text = getBytesString(1572864);
    std::setlocale(LC_NUMERIC, savedNumeric.c_str());
    // An unset variable is not the same as an empty one, so it is removed again if it was not
    // there before.
    if (oldLocPath)
        setenv("LOCPATH", savedLocPath.c_str(), 1);
    else
        unsetenv("LOCPATH");
    ASSERT_TRUE(german);
    EXPECT_EQ(text, QStringLiteral("1.5 MB"));
}

// Reads an optional minus and then digits up to the first other character. A leading space, a plus
// or a second minus ends the reading before any digit, which gives 0.
TEST(Int64Value, ReadsASignAndLeadingDigits)
{
    struct Case
    {
        const char *text;
        qint64 value;
    };
    // In the wrapping rows, 18446744073709551617 is 2^64 + 1 and so becomes 1, while
    // 9223372036854775808 is 2^63 and lands on the smallest value.
    const Case cases[] = {
        {"", 0},
        {"0", 0},
        {"-42x", -42},
        {"12345678901", 12345678901LL},
        {" 7", 0},
        {"-", 0},
        {"+7", 0},
        {"12abc34", 12},
        {"--5", 0},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        // Overflow wraps around 2^64.
        {"9223372036854775808", std::numeric_limits<qint64>::min()},
        {"18446744073709551617", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(int64Value(QString::fromLatin1(c.text)), c.value) << '"' << c.text << '"';
    // Digits of other scripts are not decimal digits here.
    EXPECT_EQ(int64Value(QStringLiteral("\u0663\u0664")), 0);
}

// A space becomes '+', so a real '+' has to become %2B to stay distinct. Letters, digits and * - .
// _ pass unchanged; anything else is written as one %XX for each UTF-8 byte, so é, the bytes C3
// A9, gives %C3%A9.
TEST(StreamLinkEscaping, EscapesPunctuationAndEveryUtf8Byte)
{
    struct Case
    {
        QString text;
        const char *escaped;
    };
    const Case cases[] = {
        {QStringLiteral("a b/c.mp3"), "a+b%2Fc.mp3"},
        {QStringLiteral("AZaz09*-._"), "AZaz09*-._"},
        {QStringLiteral("!\"#$%&'()+,/:;<=>?@[\\]^`{|}~"),
            "%21%22%23%24%25%26%27%28%29%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7E"},
        {QStringLiteral("\n\t\x7f"), "%0A%09%7F"},
        {QStringLiteral("caf\u00e9 \u65e5"), "caf%C3%A9+%E6%97%A5"},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "%F0%9F%98%80"}, // outside the basic plane: one character
        {QString(), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(urlByAddingPercentEscapes(c.text), QString::fromLatin1(c.escaped)) << c.escaped;
}

TEST(Base64, MatchesTheStandardVectors)
{
    struct Case
    {
        QByteArray bytes;
        const char *encoded;
    };
    // The lengths 1 to 6 cover each padding: one byte left over ends in "==", two in "=", none
    // without padding.
    const Case cases[] = {
        {QByteArray(), ""},
        {QByteArrayLiteral("f"), "Zg=="},
        {QByteArrayLiteral("fo"), "Zm8="},
        {QByteArrayLiteral("foo"), "Zm9v"},
        {QByteArrayLiteral("foob"), "Zm9vYg=="},
        {QByteArrayLiteral("fooba"), "Zm9vYmE="},
        {QByteArrayLiteral("foobar"), "Zm9vYmFy"},
        {QByteArrayLiteral("\xfb\xff\xbf"), "+/+/"}, // the standard alphabet, not the URL one
        {QByteArrayLiteral("admin:secret"), "YWUkaM59x0YpbvG0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(base64EncodingString(c.bytes), QString::fromLatin1(c.encoded)) << c.encoded;

    // 300 bytes are 100 groups of three, so 400 characters. Text this long would show line breaks
    // if the encoder inserted them.
    const QString longText = base64EncodingString(QByteArray(300, 'x'));
    EXPECT_EQ(longText.size(), 400);
    EXPECT_FALSE(longText.contains(QLatin1Char('\n')));
}

TEST(ColorWithString, ReadsHexadecimalPairs)
{
    struct Case
    {
        const char *text;
        bool valid;
        int r, g, b, a;
    };
    // The length picks the form: six characters are rrggbb with alpha 255, eight are aarrggbb, and
    // ten need a 0x prefix before aarrggbb. That is why "0x025abd", with eight characters, takes
    // "0x" as its alpha pair and ends with alpha 0.
    const Case cases[] = {
        {"025abd", true, 0x02, 0x5a, 0xbd, 255},
        {"0xFF025abd", true, 0x02, 0x5a, 0xbd, 255},
        {"0XFF025ABD", true, 0x02, 0x5a, 0xbd, 255},
        {"80ffffff", true, 255, 255, 255, 128},
        {"0x12345678", true, 0x34, 0x56, 0x78, 0x12},
        // A pair whose second character is no digit reads its first digit only.
        {"1g2345", true, 0x1, 0x23, 0x45, 255},
        {"0x025abd", true, 0x02, 0x5a, 0xbd, 0},
        {"g12345", false, 0, 0, 0, 0},
        {"12345", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
        {"ff025abd00", false, 0, 0, 0, 0},
        {"1234567", false, 0, 0, 0, 0},
        {"ff ff ff", false, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const auto color = colorWithString(QString::fromLatin1(c.text));
        ASSERT_EQ(color.has_value(), c.valid) << c.text;
        // An invalid text gives no colour to dereference; its channel columns are only fillers.
        if (!c.valid)
            continue;
        EXPECT_EQ(color->red(), c.r) << c.text;
        EXPECT_EQ(color->green(), c.g) << c.text;
        EXPECT_EQ(color->blue(), c.b) << c.text;
        EXPECT_EQ(color->alpha(), c.a) << c.text;
    }
    EXPECT_FLOAT_EQ(colorWithString(QStringLiteral("80ffffff"))->alphaF(), 128.0f / 255.0f);
    EXPECT_EQ(colorWithString(QStringLiteral("025abd")), colorWithString(QStringLiteral("0xFF025abd")));
}
