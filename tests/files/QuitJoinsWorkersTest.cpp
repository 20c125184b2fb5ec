/*
 * Checks that shutting the application down ends work that is still under way. A scripted reader
 * answers slowly enough that a folder listing, the media scan and a file transfer overlap; the
 * test confirms that they are running, destroys the explorer and shuts the services down.
 * Afterwards no background work may be running and no service slot may still hold an object.
 */
#include "TransferTestSupport.h"

#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/Setting.h"
#include "files/ui/explorer/NewFileExplorerView.h"
#include "platform/AppServices.h"
#include "platform/Background.h"
#include "services/CoreServices.h"
#include "support/TestSupport.h"

#include <memory>

using Reply = ScriptedServer::Reply;
using Request = ScriptedServer::Request;

namespace {

// A reader that answers every listing late and sends files slowly, so that work is still under way
// when the application quits.
Reply slowReader(const Request &request)
{
    if (request.method == "PROPFIND") {
        const QByteArray body = R"(<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">)"
                                "<D:response><D:href>" +
            request.target +
            "</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop>"
            "</D:propstat></D:response>"
            "<D:response><D:href>/DCIM/big.jpg</D:href><D:propstat><D:prop><D:resourcetype/>"
            "<D:getcontentlength>8388608</D:getcontentlength></D:prop></D:propstat></D:response>"
            "</D:multistatus>";
        Reply reply {ScriptedServer::response(207, body, {{"Content-Type", "text/xml"}})};
        // The delay keeps the listings unanswered while the test checks that they are running.
        reply.delayMs = 1500;
        return reply;
    }
    // 8 << 20 is 8388608 bytes, the length given in the listing. At 16 KiB every 50 ms that makes
    // 512 pieces, about 25 seconds, so the transfer cannot finish by itself during the test.
    Reply reply {ScriptedServer::response(200, QByteArray(8 << 20, 'x'))};
    reply.dripBytes = 16 << 10;
    reply.dripIntervalMs = 50;
    return reply;
}

} // namespace

using QuitTest = TransferTest;

TEST_F(QuitTest, QuittingJoinsTheListingsTheScanAndTheTransfer)
{
    ScriptedServer reader(slowReader);
    ASSERT_TRUE(reader.isListening());
    useReader(reader.baseUrl());
    CoreServices::start();

    auto explorer = std::make_unique<NewFileExplorerView>();
    explorer->setUrl(itemUrl(QStringLiteral("/DCIM/")));
    explorer->reload();
    MediaCenter::defaultCenter()->prepareForServerItem(Setting::sharedInstance()->serverItem());
    queue({itemUrl(QStringLiteral("/DCIM/big.jpg"))}, localUrl(QString()));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return reader.requestCount() >= 3; }, 10000));
    // These checks guard the test itself: if the work had already ended, the shutdown would have
    // nothing to join and the result would prove nothing.
    ASSERT_GT(Background::runningCount(), 0);
    ASSERT_TRUE(MediaCenter::defaultCenter()->isLoadingServer());
    ASSERT_TRUE(FileHandle::instance()->isTransferring());

    // As at quit: the screens go, then the process objects.
    explorer.reset();
    AppServices::shutdown();
    EXPECT_EQ(Background::runningCount(), 0);
    for (int slot = 0; slot < AppServices::SlotCount; ++slot)
        EXPECT_EQ(AppServices::existing<void>(AppServices::Slot(slot)), nullptr) << slot;
}
