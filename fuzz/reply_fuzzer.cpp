/*
 * Decodes the input as UTF-8 and stops there if that fails. The decoded text then goes through
 * each reply rule used here. Two results are checked: no value may be longer than its reply, and
 * scan points must come in falling order of signal.
 */
#include "device/ReplyParser.h"

#include <cstddef>
#include <cstdint>

// Any answer a reader may give on the command port, read by every reply rule.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ReplyParser;
    const auto reply =
        decodeUtf8(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (!reply)
        return 0;
    static const QStringList keys = {QStringLiteral("ssid"), QStringLiteral("wpa2_password"),
        QStringLiteral("security_usb_status"), QStringLiteral("3g_user 3g_pass 3g_apn 3g_pin 3g_dial")};
    for (const QString &key : keys) {
        setRuleAccepts(*reply, key);
        for (Reading reading : {Reading::Quoted, Reading::Rest, Reading::Exact}) {
            if (const auto value = getValue(*reply, key, reading)) {
                leadingInt(*value);
                if (value->size() > reply->size())
                    __builtin_trap();
            }
        }
    }
    parseAccessPoint(*reply);
    parseStoredNetworks(*reply);
    Mobile3G settings;
    parseMobile3G(*reply, settings);
    if (const auto points = parseScan(*reply)) {
        // Starts at 1 to compare each point with the one before; 70, 70, 40 passes and 40, 70
        // traps.
        for (qsizetype i = 1; i < points->size(); ++i) {
            if (points->at(i - 1).signal < points->at(i).signal)
                __builtin_trap();
        }
    }
    return 0;
}
