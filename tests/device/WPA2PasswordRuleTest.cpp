/*
 * Runs the WPA2 password rule over a table in which each row pairs a password with the problem
 * expected for it. The rows sit on both sides of each limit: 7 characters fail and 8 pass, 63 pass
 * as text, 64 pass only as hex digits and 65 fail.
 */
#include "device/WPA2PasswordRule.h"

#include <gtest/gtest.h>

TEST(WPA2PasswordRuleTest, PassphrasesAndHexKeys)
{
    // Mixes lower-case and upper-case digits, as a raw key may hold either.
    const QString hex64 = QStringLiteral("0123456789abcdefABCDEF0123456789abcdef0123456789ABCDEF0123456789");
    // The row built from left(63) plus "g" relies on this length to be 64 long itself.
    ASSERT_EQ(hex64.size(), 64);
    struct Case
    {
        QString password;
        WPA2PasswordProblem problem;
    };
    const Case cases[] = {
        {QString(), WPA2PasswordProblem::Length},
        {QStringLiteral("1234567"), WPA2PasswordProblem::Length},
        {QStringLiteral("12345678"), WPA2PasswordProblem::None},
        {QStringLiteral(" ~!#$%&'()*+,-./:;<=>?@[\\]^_`{|}"), WPA2PasswordProblem::None},
        {QString(63, u'x'), WPA2PasswordProblem::None},
        {hex64, WPA2PasswordProblem::None},
        // 64 characters are a raw key: one non-hex digit spoils it.
        {QString(64, u'x'), WPA2PasswordProblem::Character},
        {hex64.left(63) + u'g', WPA2PasswordProblem::Character},
        {QString(65, u'a'), WPA2PasswordProblem::Length},
        {QStringLiteral("pass\"word"), WPA2PasswordProblem::Character},
        {QStringLiteral("pass\tword"), WPA2PasswordProblem::Character},
        {QStringLiteral("pass\x7fword"), WPA2PasswordProblem::Character},
        {QStringLiteral("passwörter"), WPA2PasswordProblem::Character},
        // Counted in characters: a short text of many bytes is still short.
        {QStringLiteral("ééééééé"), WPA2PasswordProblem::Length},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wpa2PasswordProblem(c.password), c.problem) << c.password.toStdString();
}
