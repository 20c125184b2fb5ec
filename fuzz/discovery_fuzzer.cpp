#include "device/ReplyParser.h"

#include <cstddef>
#include <cstdint>

// Any datagram a host on the network may send to the discovery port.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (const auto reply = ReplyParser::parseDiscoveryReply(datagram)) {
        if (reply->apiLevel != 1 && reply->apiLevel != 2)
            __builtin_trap();
        if (reply->apiLevel == 2 && reply->model != QLatin1String("zkw2"))
            __builtin_trap();
    }
    return 0;
}
