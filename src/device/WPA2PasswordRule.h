#pragma once

#include <QString>

// What is wrong with a WPA2 password of the reader's own network: a passphrase is 8 to 63 printable
// ASCII characters, a raw key exactly 64 hex digits, and a quoted command value never holds `"`.
enum class WPA2PasswordProblem {
    None,
    Length, // shorter than 8 or longer than 64 characters
    Character, // a `"`, a character outside printable ASCII, or 64 characters that are not all hex
};

WPA2PasswordProblem wpa2PasswordProblem(const QString &password);
