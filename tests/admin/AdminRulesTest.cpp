/*
 * Pins down what text may go into a command for the reader: passwords, names, networks to join,
 * dongle settings and the stored shutdown time. The problem checks return an optional, empty when
 * the text is accepted and otherwise carrying a title and a message. Inputs sit on both sides of
 * each length limit, so moving a limit by one breaks a test.
 */
#include "admin/AdminRules.h"

#include <QList>
#include <gtest/gtest.h>

using namespace AdminRules;

namespace {

// Decodes as UTF-8, so literals such as "Café Net" and "passwörd1" become the intended characters
// and not one character per byte.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(AdminRules, ReaderPasswordsTakePrintableAsciiOrASixtyFourDigitKey)
{
    struct Case
    {
        QString password;
        const char *expected; // the message, or "" when the password may be sent
    };
    // The 22 digits repeated three times give 66 characters, cut to 64. Both letter cases are in
    // it, so a check that took only one case would fail.
    const QString hex64 = QString(q("0123456789abcdefABCDEF")).repeated(3).left(64);
    // The 63 and 64 character rows of x differ only in length: the hexadecimal rule starts at
    // exactly 64. Replacing just the last digit with g shows that the whole key is checked.
    const QList<Case> cases = {
        {q(""), "Password could not be empty!"},
        {q("1234567"), "Password length should be between 8 to 64 characters!"},
        {q("12345678"), ""},
        {q("pass word ~!"), ""},
        {QString(63, u'x'), ""},
        {hex64, ""},
        {QString(64, u'x'), "A password of 64 characters must consist of hexadecimal digits (0-9, A-F)."},
        {hex64.left(63) + u'g', "A password of 64 characters must consist of hexadecimal digits (0-9, A-F)."},
        {QString(65, u'a'), "Password length should be between 8 to 64 characters!"},
        {q("pass\"word"), "Invalid character in Password"},
        {q("pass\tword"), "Invalid character in Password"},
        {q("pass\nword"), "Invalid character in Password"},
        {q("pass\x7fword"), "Invalid character in Password"},
        {q("passwörd1"), "Invalid character in Password"},
    };
    for (const Case &c : cases) {
        const auto problem = wpa2PasswordProblem(c.password);
        // An absent problem becomes a null QString, which Qt compares equal to the empty expected
        // text.
        EXPECT_EQ(problem ? problem->message : QString(), q(c.expected)) << c.password.toStdString();
        EXPECT_EQ(isValidWPA2Password(c.password), !problem);
    }
    // A wrong length is titled as a tip, a forbidden character as an error.
    EXPECT_EQ(wpa2PasswordProblem(q("short"))->title, q("Tip"));
    EXPECT_EQ(wpa2PasswordProblem(q("bad\"password"))->title, q("Error"));
}

TEST(AdminRules, ReaderNamesAreTrimmedAndLimitedToThirtyTwoBytes)
{
    EXPECT_TRUE(fitsSSIDField(QString(32, u'a')));
    EXPECT_FALSE(fitsSSIDField(QString(33, u'a')));
    // Ten characters of three UTF-8 bytes fit, the eleventh does not.
    EXPECT_TRUE(fitsSSIDField(QString(10, QChar(0x20ac))));
    EXPECT_FALSE(fitsSSIDField(QString(11, QChar(0x20ac))));

    struct Case
    {
        QString typed;
        std::optional<QString> sent;
        const char *problem;
    };
    // A blank name gives nothing to send and no problem either. A refused name is still returned
    // beside its problem, so a caller has to look at the problem and not only at the result.
    const QList<Case> cases = {
        {q("   \t\n"), std::nullopt, ""},
        {q("  My Reader \n"), q("My Reader"), ""},
        {q("My \"Reader\""), q("My \"Reader\""), "SSID could not contain \" character!"},
        {q("My\x01Reader"), q("My\x01Reader"), "Invalid character in Name"},
    };
    for (const Case &c : cases) {
        // Declared inside the loop so that a problem from one row cannot leak into the next.
        std::optional<Problem> problem;
        EXPECT_EQ(readerNameToSend(c.typed, problem), c.sent) << c.typed.toStdString();
        EXPECT_EQ(problem ? problem->message : QString(), q(c.problem)) << c.typed.toStdString();
    }
}

TEST(AdminRules, NetworksThatNoCommandCanNameAreNotJoined)
{
    EXPECT_TRUE(canJoinNetwork(q("Café Net")));
    EXPECT_FALSE(canJoinNetwork(q("Bad\"Net")));
    EXPECT_FALSE(canJoinNetwork(q("Bad\x1bNet")));
    EXPECT_FALSE(canJoinNetwork(QString()));

    EXPECT_EQ(otherNetworkName(q(" \tHome Net\t ")), q("Home Net"));
    // Spaces and tabs are trimmed from the ends but a newline stays, which is why the next check
    // can still refuse this name.
    EXPECT_EQ(otherNetworkName(q("Home\n")), q("Home\n"));
    EXPECT_EQ(joinProblem(q("Home\n"), {}, false)->message, q("Invalid character in Name"));
    EXPECT_EQ(joinProblem(q("Home"), q("se\"cret"), true)->message, q("Invalid character in Password"));
    // A password that will not be sent is not looked at.
    EXPECT_FALSE(joinProblem(q("Home"), q("se\"cret"), false));
}

TEST(AdminRules, DongleSettingsMustFitOneRequest)
{
    const QString phone = q("198.18.0.1");
    Mobile3GFields fields {q("internet"), q("1234"), q("*99#"), q("user"), q("pass")};
    EXPECT_FALSE(mobile3GProblem(fields, phone));
    EXPECT_FALSE(mobile3GProblem({}, phone));

    fields.dialNumber = q("*99\"#");
    EXPECT_EQ(mobile3GProblem(fields, phone)->message, q("Invalid character in Dial Number"));
    // Restored first, so that the username is the one bad field left.
    fields.dialNumber = q("*99#");
    fields.username = q("us\ter");
    EXPECT_EQ(mobile3GProblem(fields, phone)->message, q("Invalid character in Username"));

    // "ka-vessac=198.18.0.1 " and the command's fixed text take the rest of the 2,048 bytes.
    const QString fixed =
        q("ka-vessac=198.18.0.1 set 3g_user=\"\" 3g_pass=\"\" 3g_apn=\"\" 3g_pin=\"\" 3g_dial=\"\"");
    Mobile3GFields longest;
    // The fixed text is 77 bytes, 21 for the prefix and 56 for the command, which leaves 1971 for
    // the value. One more character makes 2049 and is refused.
    longest.apn = QString(2048 - fixed.size(), u'a');
    EXPECT_FALSE(mobile3GProblem(longest, phone));
    longest.apn += u'a';
    const auto tooLong = mobile3GProblem(longest, phone);
    ASSERT_TRUE(tooLong);
    EXPECT_TRUE(tooLong->message.contains(q("2,048 bytes")));
    // Bytes count, not characters.
    longest.apn = QString((2048 - fixed.size()) / 2 + 1, QChar(0xe9));
    // 1971 / 2 + 1 is 986 characters of two bytes each, so 1972 bytes: one too many, although the
    // character count is far below the limit.
    EXPECT_TRUE(mobile3GProblem(longest, phone));
}

TEST(AdminRules, ShutdownListMarksTheRowOfTheStoredValue)
{
    // A value between two choices marks the lower one: 45 gives the row of 30, and 359 the row of
    // 300. From 360 on, below zero or without a number, no row is marked.
    const QList<std::pair<const char *, std::optional<int>>> cases = {{"0", 0}, {"30", 1}, {"45", 1},
        {"60", 2}, {"120", 3}, {"180", 4}, {"240", 5}, {"300", 6}, {"359", 6}, {"360", std::nullopt},
        {"-1", std::nullopt}, {"", std::nullopt}, {"soon", std::nullopt}};
    for (const auto &[value, row] : cases)
        EXPECT_EQ(shutdownCheckedRow(q(value)), row) << value;

    EXPECT_EQ(shutdownDetail(0), q("Never"));
    EXPECT_EQ(shutdownDetail(30), q("30 minutes"));
    EXPECT_EQ(shutdownDetail(-1), q("Loading..."));
}
