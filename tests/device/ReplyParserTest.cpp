/*
 * Pins down the reader's text protocol as tables of replies and expected readings, without any
 * network. The tests cover recognising a discovery reply and the senders it may come from,
 * building and sizing a request, judging the answer to a set or get, parsing the longer network
 * lists, and reducing a command to what may be logged. Throughout, an absent value, returned as an
 * empty optional, differs from one that is present but empty.
 */
#include "device/ReplyParser.h"
#include "device/Configuration.h"

#include <gtest/gtest.h>

using namespace ReplyParser;

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(DiscoveryReplyTest, ReadsFieldsOfBothPrefixesAndQuoteStyles)
{
    struct Case
    {
        const char *datagram;
        bool accepted;
        const char *ssid;
        const char *model;
        // Without a version in the text, the model zkw2 still gives level 2, while accepted rows
        // from which no model is read give 1. So MODEL in capitals, or a model swallowed by the
        // ssid value, drops the level to 1.
        int apiLevel;
        // In the row with sd, that key does not end the ssid value, so its text stays inside the
        // ssid, yet it still marks a disk event.
        bool diskEvent;
    };
    // A model without an ssid is accepted but yields neither field. The prefix must open the
    // datagram: the row beginning with hello is refused although ka-vessas comes later in it.
    const Case cases[] = {
        {"ka-vessas=\"1\" model=\"zkw2\" version=\"2.0.1\" ssid=\"Cafe-1234\"", true, "Cafe-1234", "zkw2", 2,
            false},
        {"ka-vessas='1' model='zkw1' version='1.0' ssid='Cafe 1234'", true, "Cafe 1234", "zkw1", 1, false},
        {"ka-vessas=\"1\" model='zkw2\" ssid=\"Mixed'", true, "Mixed", "zkw2", 2, false},
        // The later of two values counts; keys are compared in lower case only.
        {"ka-vessas=\"1\" ssid=\"First\" ssid=\"Second\"", true, "Second", "", 1, false},
        {"ka-vessas=\"1\" SSID=\"Upper\" ssid=\"lower\"", true, "lower", "", 1, false},
        {"ka-vessas=\"1\" MODEL=\"zkw2\" ssid=\"x\"", true, "x", "", 1, false},
        // A value is at least one character and ends only before a known key or the end.
        {"ka-vessas=\"1\" ssid=\"\" model=\"zkw2\"", true, "\" model=\"zkw2", "", 1, false},
        {"ka-vessas=\"1\" ssid=\"a\"b\" model=\"m\"", true, "a\"b", "m", 1, false},
        {"ka-vessa+=\"1\" usb=\"disconnected\"", true, "", "", 1, true},
        {"ka-vessas=\"1\" ssid=\"Net\" sd=\"connected\"", true, "Net\" sd=\"connected", "", 1, true},
        {"ka-vessas=\"1\" model=\"zkw2\"", true, "", "", 1, false},
        {"ka-vessac=192.168.0.2", false, "", "", 0, false},
        {"hello ssid=\"x\" ka-vessas=\"1\"", false, "", "", 0, false},
        {"KA-VESSAS=\"1\" ssid=\"x\"", false, "", "", 0, false},
        {"", false, "", "", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.datagram);
        const auto reply = parseDiscoveryReply(QByteArray(c.datagram));
        ASSERT_EQ(reply.has_value(), c.accepted);
        // Refused rows stop here, so their remaining columns are not compared and the empty
        // optional is not dereferenced.
        if (!reply)
            continue;
        EXPECT_EQ(reply->ssid, q(c.ssid));
        EXPECT_EQ(reply->model, q(c.model));
        EXPECT_EQ(reply->apiLevel, c.apiLevel);
        EXPECT_EQ(reply->diskEvent, c.diskEvent);
    }
}

TEST(DiscoveryReplyTest, StopsAtZeroByteAndRejectsInvalidUtf8)
{
    // The length is given because the constructor would otherwise stop at the zero byte: 24 bytes
    // before it, the zero itself and 14 after it make 39.
    const QByteArray withZero("ka-vessas=\"1\" ssid=\"Net\"\0 ssid=\"Hidden\"", 39);
    EXPECT_EQ(parseDiscoveryReply(withZero)->ssid, q("Net"));
    // 0xff cannot occur in UTF-8, and 0xc0 0xaf on the next line is an overlong form of the slash;
    // either one makes the whole reply invalid instead of being replaced.
    EXPECT_FALSE(parseDiscoveryReply(QByteArray("ka-vessas=\"1\" ssid=\"\xff\xfe\"")).has_value());
    EXPECT_FALSE(parseDiscoveryReply(QByteArray("ka-vessas=\"1\" ssid=\"\xc0\xaf\"")).has_value());
    EXPECT_EQ(parseDiscoveryReply(QByteArray("ka-vessas=\"1\" ssid=\"Caf\xc3\xa9\""))->ssid, q("Café"));
}

// This is the same ka-vessac form that the parser refuses in the table above, so a probe that
// comes back to its sender is not taken for a reply.
TEST(DiscoveryReplyTest, ProbeIsTheBareText)
{
    EXPECT_EQ(probe(q("192.168.0.2")), QByteArray("ka-vessac=192.168.0.2"));
}

TEST(WiFiInterfaceTest, AcceptsOnlyOtherHostsOfItsSubnet)
{
    WiFiInterface wifi;
    // Addresses are plain integers with the first octet highest. Masking 0xc0a8010a with
    // 0xffffff00 gives 0xc0a80100, which differs from this network's 0xc0a80000, so it is refused,
    // while 0xc0a800fe masks to the same network.
    wifi.address = 0xc0a80002; // 192.168.0.2/24
    wifi.netmask = 0xffffff00;
    EXPECT_TRUE(wifi.acceptsSender(0xc0a8000a));
    EXPECT_TRUE(wifi.acceptsSender(0xc0a800fe));
    EXPECT_FALSE(wifi.acceptsSender(0xc0a80002)); // the phone itself
    EXPECT_FALSE(wifi.acceptsSender(0xc0a8010a)); // 192.168.1.10
    EXPECT_FALSE(wifi.acceptsSender(0x0a00000a));
}

TEST(CommandBuilderTest, QuotesValuesAndRefusesQuotesAndControlCharacters)
{
    EXPECT_EQ(buildCommand(q("set"), {{q("ssid"), q("My Net")}}), q("set ssid=\"My Net\""));
    EXPECT_EQ(buildCommand(q("set"), {{q("a"), q("1")}, {q("b"), q("")}}), q("set a=\"1\" b=\"\""));
    EXPECT_EQ(buildCommand(q("set"), {}), q("set"));
    // Apostrophe, backslash and equals sign pass through unescaped. As nothing is escaped, a
    // double quote inside a value would end it early, which is why it is refused below.
    EXPECT_EQ(buildCommand(q("set"), {{q("ssid"), q("Café 'x' \\ =")}}), q("set ssid=\"Café 'x' \\ =\""));
    for (const QString &bad : {q("a\"b"), q("line\nbreak"), q("tab\t"), q("\r"), QString(QChar(0x7f)),
             QString(QChar(0x85)), QString(QChar(0))}) {
        SCOPED_TRACE(bad.toUtf8().toHex().constData());
        // The good pair comes first: one bad value refuses the whole command instead of dropping
        // just that pair.
        EXPECT_FALSE(buildCommand(q("set"), {{q("ok"), q("fine")}, {q("ssid"), bad}}).has_value());
    }
    EXPECT_EQ(buildGetCommand({q("3g_user"), q("3g_pass")}), q("get 3g_user 3g_pass"));
}

TEST(CommandBuilderTest, RequestsAreLimitedTo2048Bytes)
{
    const QString prefix = q("ka-vessac=10.0.0.2 ");
    // The prefix is 19 bytes, so 2029 letters reach 2048 exactly and one more is refused.
    const QString fits(2048 - prefix.size(), u'x');
    EXPECT_EQ(request(q("10.0.0.2"), fits)->size(), 2048);
    EXPECT_FALSE(request(q("10.0.0.2"), fits + u'x').has_value());
    // Counted in UTF-8 bytes, not characters.
    const QString wide((2048 - prefix.size()) / 2 + 1, QChar(0xe9));
    // 1015 characters of two bytes each plus the 19 byte prefix make 2049 bytes, one over the
    // limit, though only 1034 characters.
    EXPECT_FALSE(request(q("10.0.0.2"), wide).has_value());
    EXPECT_EQ(*request(q("0.0.0.0"), q("get ssid")), QByteArray("ka-vessac=0.0.0.0 get ssid"));
}

TEST(SetRuleTest, NeedsKeyBetweenSpacesFollowedByOk)
{
    struct Case
    {
        const char *reply;
        const char *key;
        bool accepted;
    };
    // The key needs a space on both sides, which is why ssid=ok fails. After it, white space
    // including line breaks is skipped and the text must begin with lower-case ok, so okay passes.
    // A list of keys is matched as one piece: 3g_user alone does not satisfy the five.
    const Case cases[] = {
        {"ka-vessas=1 set ssid ok", "ssid", true},
        {"ka-vessas=1 set ssid \r\n  ok\n", "ssid", true},
        {"ka-vessas=1 set ssid okay", "ssid", true},
        {"ka-vessas=1 set ssid fail", "ssid", false},
        {"ka-vessas=1 set ssid", "ssid", false},
        {"ka-vessas=1 set ssid ", "ssid", false},
        {"ka-vessas=1 ok", "ssid", false},
        {"ka-vessas=1 set ssid=ok", "ssid", false},
        {"ka-vessas=1 set ssid OK", "ssid", false},
        {"x 3g_user 3g_pass 3g_apn 3g_pin 3g_dial ok", "3g_user 3g_pass 3g_apn 3g_pin 3g_dial", true},
        {"x 3g_user ok", "3g_user 3g_pass 3g_apn 3g_pin 3g_dial", false},
        {"", "ssid", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(setRuleAccepts(q(c.reply), q(c.key)), c.accepted);
    }
}

TEST(GetRuleTest, ReadsQuotedRestAndExactValues)
{
    struct Case
    {
        const char *reply;
        const char *key;
        // Quoted trims blanks and cuts at the quote, and Rest strips the run of quotes and white
        // space around the value. Exact takes at most one quote from each end, so a password with
        // quotes of its own survives: ""quoted"" reads as "quoted".
        Reading reading;
        // No value means that the key with its equals sign was not found, as with xssid or a bare
        // ssid; an empty string means it was found with nothing to read.
        std::optional<const char *> value;
    };
    const Case cases[] = {
        {"ka-vessas=1 ssid=\"My Net\"", "ssid", Reading::Quoted, "My Net"},
        {"ka-vessas=1 ssid=  My Net  ", "ssid", Reading::Quoted, "My Net"},
        {"ka-vessas=1 ssid=\"My Net\"\r\n", "ssid", Reading::Quoted, "My Net"},
        // Only an opening quote: the value up to it is empty.
        {"ka-vessas=1 ssid=\"abc", "ssid", Reading::Quoted, ""},
        // A quote before the key does not cut the value short.
        {"ka-\"vessas=1 ssid=abc", "ssid", Reading::Quoted, "abc"},
        {"ka-vessas=1 ssid=", "ssid", Reading::Quoted, ""},
        {"ka-vessas=1 ssid", "ssid", Reading::Quoted, std::nullopt},
        {"ka-vessas=1 xssid=\"a\"", "ssid", Reading::Quoted, std::nullopt},
        {"", "ssid", Reading::Quoted, std::nullopt},
        {"ka-vessas=1 wireless_channel=\"11\"", "wireless_channel", Reading::Rest, "11"},
        {"ka-vessas=1 broadcast_status=\"\"on\"\" \n", "broadcast_status", Reading::Rest, "on"},
        {"ka-vessas=1 battery=", "battery", Reading::Rest, ""},
        {"ka-vessas=1 wpa2_password=\"\"quoted\"\"", "wpa2_password", Reading::Exact, "\"quoted\""},
        {"ka-vessas=1 wpa2_password=\"pa ss\" ", "wpa2_password", Reading::Exact, "pa ss"},
        {"ka-vessas=1 wpa2_password=\"open", "wpa2_password", Reading::Exact, "open"},
        {"ka-vessas=1 wpa2_password=\"", "wpa2_password", Reading::Exact, ""},
        {"ka-vessas=1 wpa2_password=", "wpa2_password", Reading::Exact, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        const auto value = getValue(q(c.reply), q(c.key), c.reading);
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (value) {
            EXPECT_EQ(*value, q(*c.value));
        }
    }
}

TEST(GetRuleTest, NumbersAndSecurityWords)
{
    EXPECT_EQ(leadingInt(q("11")), 11);
    // Blanks before the number and text after it are ignored. Text without a number gives 0, so
    // the result cannot tell a real 0 from a missing number. Values out of range clamp to the int
    // limits instead of wrapping.
    EXPECT_EQ(leadingInt(q(" 6 (auto)")), 6);
    EXPECT_EQ(leadingInt(q("-1")), -1);
    EXPECT_EQ(leadingInt(q("abc")), 0);
    EXPECT_EQ(leadingInt(q("")), 0);
    EXPECT_EQ(leadingInt(q("99999999999999999999")), INT_MAX);
    EXPECT_EQ(leadingInt(q("-99999999999999999999")), INT_MIN);
    EXPECT_EQ(securityCode(q("none")), 0);
    EXPECT_EQ(securityCode(q("wep")), 1);
    EXPECT_EQ(securityCode(q("wpa")), 2);
    EXPECT_EQ(securityCode(q("wpa2")), 3);
    EXPECT_EQ(securityCode(q("wpa2_mixed")), 4);
    EXPECT_FALSE(securityCode(q("WPA2")).has_value());
}

TEST(NetworkParsersTest, CurrentUpstreamNetwork)
{
    struct Case
    {
        const char *reply;
        std::optional<const char *> ssid;
        // The word on reads as 2, the code that securityCode gives wpa, and off reads as 0.
        int security;
        bool connected;
    };
    const Case cases[] = {
        {"x ap_environment=\"Home\" ap_environment_security=\"on\" ap_environment_status=\"on\"", "Home", 2,
            true},
        {"x ap_environment=\"Home Net\" ap_environment_security=\"off\" ap_environment_status=\"off\"",
            "Home Net", 0, false},
        {"x ap_environment=\"Home\" ap_environment_security=\"on\" ap_environment_status=\"on\"\n", "Home", 2,
            true},
        {"x ap_environment=\"\" ap_environment_security=\"on\" ap_environment_status=\"on\"", std::nullopt, 0,
            false},
        {"x ap_environment=\"Home\" ap_environment_status=\"on\"", std::nullopt, 0, false},
        // Keys out of order or with nothing after them read as empty parts, never past the reply.
        {"x ap_environment_status= ap_environment_security= ap_environment=", std::nullopt, 0, false},
        {"x ap_environment=HA ap_environment_security= ap_environment_status=", "H", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        const auto point = parseAccessPoint(q(c.reply));
        ASSERT_EQ(point.has_value(), c.ssid.has_value());
        if (!point)
            continue;
        EXPECT_EQ(point->ssid, q(*c.ssid));
        EXPECT_EQ(point->security, c.security);
        EXPECT_EQ(point->connected, c.connected);
    }
}

TEST(NetworkParsersTest, StoredNetworks)
{
    // The number before .SSID only marks an entry and may have several digits; names come back in
    // reply order.
    EXPECT_EQ(parseStoredNetworks(q("x multiple_ssid=1.SSID=\"Home\" 2.SSID=\"Office 2\" 10.SSID=\"Z\"")),
        QStringList({q("Home"), q("Office 2"), q("Z")}));
    EXPECT_EQ(parseStoredNetworks(q("x multiple_ssid=")), QStringList());
    // Entries before the key and lower-case keys are not names.
    EXPECT_EQ(parseStoredNetworks(q("1.SSID=\"Before\" multiple_ssid=1.ssid=\"x\" 2.SSID=\"After\"")),
        QStringList({q("After")}));
    // A reply without the multiple_ssid key gives no list, unlike the key with nothing after it,
    // which gives an empty one.
    EXPECT_FALSE(parseStoredNetworks(q("x 1.SSID=\"Home\"")).has_value());
}

TEST(NetworkParsersTest, Mobile3GSettings)
{
    ReplyParser::Mobile3G settings;
    // Set beforehand to show that a key absent from the reply leaves its field as it was.
    settings.pin = q("kept");
    EXPECT_TRUE(parseMobile3G(
        q("x 3g_user=\"bob\" 3g_pass=\"\" 3G_apn=\"internet\" 3g_dial=\"*99#\" 3g_other=\"?\"\n"), settings));
    EXPECT_EQ(settings.username, q("bob"));
    EXPECT_EQ(settings.password, q(""));
    EXPECT_EQ(settings.apn, q("internet"));
    EXPECT_EQ(settings.dialNumber, q("*99#"));
    EXPECT_EQ(settings.pin, q("kept"));
    // Names are compared exactly: "APN" in capitals selects nothing.
    ReplyParser::Mobile3G upper;
    EXPECT_TRUE(parseMobile3G(q("x 3g_user=\"a\" 3g_APN=\"b\""), upper));
    EXPECT_EQ(upper.apn, QString());
    EXPECT_FALSE(parseMobile3G(q("x 3g_pass=\"a\""), upper));
}

TEST(NetworkParsersTest, ScanRecordsSortedStrongerFirst)
{
    // Equal signals keep the order of the reply: Weak and Plain both have 40, so Weak stays ahead.
    // The third record has no quotes and is read the same way.
    const auto points = parseScan(q("x wifi_ap_environment=1.SSID=\"Weak\" Security=\"WPA2\" Signal=\"40\" "
                                    "2.SSID=\"Strong One\" Security=\"NONE\" Signal=\"80\" "
                                    "3.SSID=Plain Security=NONE Signal=40"));
    ASSERT_TRUE(points.has_value());
    ASSERT_EQ(points->size(), 3);
    EXPECT_EQ(points->at(0).ssid, q("Strong One"));
    EXPECT_EQ(points->at(0).signal, 80);
    EXPECT_EQ(points->at(0).security, 0);
    EXPECT_EQ(points->at(1).ssid, q("Weak"));
    // WPA2 in capitals gives 3 here, although securityCode itself accepts only the lower-case
    // word.
    EXPECT_EQ(points->at(1).security, 3);
    EXPECT_EQ(points->at(2).ssid, q("Plain"));
    EXPECT_EQ(points->at(2).security, 0);
}

TEST(NetworkParsersTest, ScanStopsAtABrokenRecordAndNeverReadsPastTheReply)
{
    const auto kept = parseScan(
        q("x wifi_ap_environment=1.SSID=\"A\" Security=\"WEP\" Signal=\"5\" 2.SSID=\"B\" Signal=\"9\" "
          "3.SSID=\"C\" Security=\"NONE\" Signal=\"7\""));
    ASSERT_TRUE(kept.has_value());
    // The second record lacks Security, so parsing ends there; the third is whole but is not
    // returned either.
    ASSERT_EQ(kept->size(), 1);
    EXPECT_EQ(kept->at(0).ssid, q("A"));

    // Cut-off or disordered records must end the parse within the text. The key is present, so a
    // list comes back, with at most one entry.
    for (const char *reply : {"x wifi_ap_environment=", "x wifi_ap_environment=.SSID=",
             "x wifi_ap_environment=.SSID=.SSID=", "x wifi_ap_environment=1.SSID= Security= Signal=",
             "x wifi_ap_environment=1.SSID= Signal= Security="}) {
        SCOPED_TRACE(reply);
        const auto points = parseScan(q(reply));
        ASSERT_TRUE(points.has_value());
        EXPECT_LE(points->size(), 1);
    }
    EXPECT_FALSE(parseScan(q("x 1.SSID=\"A\" Security=\"WEP\" Signal=\"5\"")).has_value());
}

TEST(ReplyParserLog, LoggedCommandsKeepTheirWordAndKeysAndDropEveryValue)
{
    const struct
    {
        // A value goes together with its equals sign and quotes, even if it holds spaces or an
        // equals sign itself; the words of a get, which have no values, stay whole.
        const char *command;
        const char *logged;
    } cases[] = {
        {"get ssid wpa2_password", "get ssid wpa2_password"},
        {"set wpa2_password=\"hunter22\"", "set wpa2_password"},
        {"set ssid=\"My Home Net\" wpa2_password=\"two words\"", "set ssid wpa2_password"},
        {"set security_usb_password_verify=\"9731\"", "set security_usb_password_verify"},
        {"set ap_password=\"=\"", "set ap_password"},
        // A value left open (never built by the command builder) still goes.
        {"set pin=\"1234 5678", "set pin"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(loggableCommand(q(c.command)), q(c.logged)) << c.command;
}
