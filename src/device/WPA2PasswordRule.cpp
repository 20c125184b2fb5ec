/*
 * Judges a password by its length first, which decides whether it is checked as a raw key or as a
 * passphrase.
 */
#include "device/WPA2PasswordRule.h"

#include <algorithm>

namespace {

constexpr qsizetype kMinLength = 8;
constexpr qsizetype kPassphraseMax = 63;
constexpr qsizetype kHexKeyLength = 64;

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

WPA2PasswordProblem wpa2PasswordProblem(const QString &password)
{
    const qsizetype length = password.size();
    if (length < kMinLength || length > kHexKeyLength)
        return WPA2PasswordProblem::Length;
    if (length == kHexKeyLength) {
        return std::all_of(password.begin(), password.end(), isHexDigit) ? WPA2PasswordProblem::None
                                                                         : WPA2PasswordProblem::Character;
    }
    // Lengths left here are 8 to 63, so the passphrase needs no upper check; the assertion breaks
    // the build if the two limits drift apart.
    static_assert(kPassphraseMax == kHexKeyLength - 1);
    // Space to "~" is the whole printable ASCII range.
    const bool printable = std::all_of(
        password.begin(), password.end(), [](QChar c) { return c >= u' ' && c <= u'~' && c != u'"'; });
    return printable ? WPA2PasswordProblem::None : WPA2PasswordProblem::Character;
}
