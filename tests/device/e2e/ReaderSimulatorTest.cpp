// The simulated reader's own command handling, without a network.

#include "ReaderState.h"

#include <gtest/gtest.h>

namespace {

struct Exchange
{
    const char *request;
    const char *reply; // "" = no reply at all
    bool secured = false;
};

// Sends all exchanges through one processor that works on the caller's settings. Order therefore
// matters: a set changes what later requests meet, and the caller can check the settings
// afterwards. The trace puts the request into a failure message, since the line number alone would
// be the same for every exchange.
void play(ReaderSettings &settings, const std::vector<Exchange> &exchanges)
{
    CommandProcessor processor(settings);
    for (const Exchange &e : exchanges) {
        SCOPED_TRACE(e.request);
        EXPECT_EQ(processor.handle(QByteArray(e.request), e.secured).reply, QByteArray(e.reply));
    }
}

} // namespace

// A reply repeats the verb and then gives key="value" pairs in the order asked, closed by a
// newline. A request whose keys are all left out still gets the bare "ka-vessas=get", which
// differs from the empty reply for input that is no request. The lock state is asked twice with
// the same text, so only the secured flag can explain the two answers. The last request has a good
// prefix but holds bytes that never occur in UTF-8.
TEST(ReaderSimulator, AnswersGetsInTheReadersFormat)
{
    ReaderSettings settings = ReaderSettings::defaults();
    play(settings,
        {
            {"ka-vessac=198.18.0.1 get ssid wireless_channel",
                "ka-vessas=get ssid=\"Zembrik-Reader\" wireless_channel=\"6\"\n"},
            {"ka-vessac=198.18.0.1 get wifi_ap_environment",
                "ka-vessas=get wifi_ap_environment=1.SSID=\"Home-Net\" Security=\"WPA2\" Signal=\"80\" "
                "2.SSID=\"Cafe Free\" Security=\"NONE\" Signal=\"40\"\n"},
            {"ka-vessac=198.18.0.1 get multiple_ssid", "ka-vessas=get multiple_ssid=1.SSID=\"Home-Net\"\n"},
            {"ka-vessac=198.18.0.1 get ap_environment ap_environment_security ap_environment_status",
                "ka-vessas=get ap_environment=\"\" ap_environment_security=\"off\" "
                "ap_environment_status=\"off\"\n"},
            // Unknown keys are left out; the lock state is served on the TLS channel only.
            {"ka-vessac=198.18.0.1 get no_such_key battery", "ka-vessas=get battery=\"3\"\n"},
            {"ka-vessac=198.18.0.1 get security_usb_status", "ka-vessas=get\n"},
            {"ka-vessac=198.18.0.1 get security_usb_status", "ka-vessas=get security_usb_status=\"0\"\n",
                true},
            // Anything that is not a request goes unanswered.
            {"ka-vessas=198.18.0.1 get ssid", ""},
            {"hello", ""},
            {"ka-vessac=198.18.0.1 \xff\xfe", ""},
        });
}

// Results stand behind the keys they belong to, and one refused setting does not undo its
// neighbours: ssid is stored although channel 14 fails. The five 3g keys share a single ok, and
// ap_environment_password is answered together with ap_environment. An unknown verb is answered
// with "unsupported" rather than silence.
TEST(ReaderSimulator, AnswersEachSettingOfASet)
{
    ReaderSettings settings = ReaderSettings::defaults();
    play(settings,
        {
            {"ka-vessac=198.18.0.1 set ssid=\"A \"quoted\" name\" wireless_channel=\"14\"",
                "ka-vessas=set ssid ok wireless_channel fail\n"},
            {"ka-vessac=198.18.0.1 set 3g_user=\"u\" 3g_pass=\"\" 3g_apn=\"apn\" 3g_pin=\"1\" "
             "3g_dial=\"*99#\"",
                "ka-vessas=set 3g_user 3g_pass 3g_apn 3g_pin 3g_dial ok\n"},
            {"ka-vessac=198.18.0.1 set ap_environment=\"Home-Net\" ap_environment_password=\"home-pass\"",
                "ka-vessas=set ap_environment ok\n"},
            {"ka-vessac=198.18.0.1 remove multiple_ssid=\"Nowhere\"",
                "ka-vessas=remove multiple_ssid fail\n"},
            {"ka-vessac=198.18.0.1 set security_usb_password_verify=\"x\"",
                "ka-vessas=set security_usb_password_verify fail\n"},
            {"ka-vessac=198.18.0.1 reset all", "ka-vessas=reset unsupported\n"},
        });
    // The inner quotes belong to the value, even the one followed by a space, which could be
    // mistaken for the end of the setting.
    EXPECT_EQ(settings.ssid, QStringLiteral("A \"quoted\" name"));
    // Still the default, because the 14 was refused.
    EXPECT_EQ(settings.channel, 6);
    EXPECT_EQ(settings.g3Dial, QStringLiteral("*99#"));
    EXPECT_TRUE(settings.upstreamConnected);
    EXPECT_TRUE(settings.upstreamSecured);
}

TEST(ReaderSimulator, StateSurvivesItsJsonForm)
{
    ReaderSettings settings = ReaderSettings::defaults();
    settings.ssid = QStringLiteral("Kept");
    settings.usbStatus = 1;
    settings.scan.append({QStringLiteral("Third"), QStringLiteral("WEP"), 10, {}});
    // Starts without defaults(), so the changed ssid, USB status and third scan entry can only
    // come from the merge.
    ReaderSettings loaded;
    loaded.merge(settings.toJson());
    // Comparing the JSON forms covers every field toJson writes; a new setting has to be added
    // there and in merge to be checked here.
    EXPECT_EQ(loaded.toJson(), settings.toJson());
    // Keys left out keep what the reader had.
    ReaderSettings partial = ReaderSettings::defaults();
    // Only battery is given, so it goes from 3 to 1 while the two default scan entries stay.
    partial.merge(QJsonObject {{QStringLiteral("battery"), 1}});
    EXPECT_EQ(partial.battery, 1);
    EXPECT_EQ(partial.scan.size(), 2);
}
