/*
 * Checks subtitle handling at several depths: the helpers that read one time or strip brace
 * blocks, the two text parsers, the entry point that takes raw bytes plus a file name, and the
 * lookup by playing time. The tests are mostly tables whose rows go through one engine function,
 * with cue lists compared by expectCues, so a new case is usually a new row. parseSSA is expected
 * to keep file order, while parseSubtitleData returns cues sorted by start. The lookup test builds
 * its list by hand and sorts it first. No state is shared between the tests.
 */
#include "Shared/MediaPlayer/SubtitleEngine.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {

using Engine = SubtitleEngine;

// The third value is a duration, not an end time: a cue running from 5 to 6 s is written with
// start 5 and duration 1. The text is read as UTF-8, which the accented and Japanese cues below
// rely on.
Subtitle cue(const char *text, double start, double duration)
{
    return {QString::fromUtf8(text), start, duration};
}

// Renders a list as one line for failure messages, start plus duration and then the text, as in
// [1.000000+1.500000 'Hello'].
std::string describe(const SubtitleList &list)
{
    std::string out;
    for (const Subtitle &s : list)
        out += "[" + std::to_string(s.start) + "+" + std::to_string(s.duration) + " '" +
            s.text.toStdString() + "']";
    // An empty list gets a visible word, so a failure message never ends in a blank.
    return out.empty() ? "(none)" : out;
}

// A fatal assertion inside a helper leaves only the helper, so the calling test goes on with its
// next row. The label tells which row failed.
void expectCues(const SubtitleList &actual, const SubtitleList &expected, const char *label)
{
    // The sizes must match before the loop starts, because it indexes expected by the positions of
    // actual and would run past the end of a shorter list.
    ASSERT_EQ(actual.size(), expected.size()) << label << ": " << describe(actual);
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].text, expected[i].text) << label << " cue " << i;
        // Decimal fractions such as 3723.456 have no exact binary form, so the comparison allows a
        // few units in the last place instead of demanding identical bits.
        EXPECT_DOUBLE_EQ(actual[i].start, expected[i].start) << label << " cue " << i;
        EXPECT_DOUBLE_EQ(actual[i].duration, expected[i].duration) << label << " cue " << i;
    }
}

} // namespace

// Every text goes through both time readers, so a row also states that the format it was not
// written for gives 0. An unreadable time is 0 and not an error, which means that a 0 alone does
// not tell a bad time from a real zero.
TEST(SubtitleTimes, SrtAndSsaShapes)
{
    // 400 nines lie far beyond the largest double, about 1.8e308, so a plain conversion would
    // overflow.
    const QString huge(400, u'9');
    // A field without leading digits counts as 0 while the others still add up, so aa:00:01,500 is
    // 1.5. A wrong number of colons, commas or points makes the whole time 0 instead.
    struct Case
    {
        QString text;
        // Hours, minutes and seconds plus thousandths: 01:02:03,456 is 3600 + 120 + 3 + 0.456 =
        // 3723.456. The digits after the comma are a count of thousandths, so 1,5x is 1 + 5/1000 =
        // 1.005.
        double srt;
        // The same sum with hundredths: 1:02:03.04 is 3723 + 4/100 = 3723.04, and 0:00:01.5 is 1 +
        // 5/100 = 1.05.
        double ssa;
    } cases[] = {
        {QStringLiteral("01:02:03,456"), 3723.456, 0},
        {QStringLiteral("00:00:01.000"), 0, 1}, // a point where SRT wants the comma
        {QStringLiteral("1:02:03.04"), 0, 3723.04},
        {QStringLiteral("0:00:01.5"), 0, 1.05}, // the digits after the point are hundredths
        {QStringLiteral("00:00:01,5x"), 1.005, 0}, // only the leading numeric part counts
        {QStringLiteral("aa:00:01,500"), 1.5, 0},
        {QStringLiteral(" 00:01:00,000"), 60, 0},
        {QStringLiteral("-1:00:00,000"), -3600, 0},
        {QStringLiteral("00:00:01"), 0, 0},
        {QStringLiteral("00:00:01,000,1"), 0, 0},
        {QStringLiteral("00:00:00:01,000"), 0, 0},
        {QStringLiteral("0:00:01.00.1"), 0, 0},
        {QString(), 0, 0},
        {huge + QStringLiteral(":00:00,000"), 0, 0}, // out of range, not infinity
        {QStringLiteral("-") + huge + QStringLiteral(":") + huge + QStringLiteral(":00.00"), 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(Engine::secondsForSRTTime(c.text), c.srt) << c.text.toStdString();
        EXPECT_DOUBLE_EQ(Engine::secondsForSSATime(c.text), c.ssa) << c.text.toStdString();
    }
}

// A block runs from an opening brace to the next closing one, without nesting: in {{x}}y the first
// closing brace ends the block, so }y remains. A brace without a partner stays in the text, as in
// a{b}c{d, which gives ac{d.
TEST(SubtitleText, BraceBlocksAreRemoved)
{
    // Index 0 holds the input and also labels a failure; index 1 holds the expected text.
    const char *cases[][2] = {
        {"{\\an8}Top line", "Top line"},
        {"a{b}c{d}e", "ace"},
        {"a{unclosed", "a{unclosed"},
        {"a{b}c{d", "ac{d"},
        {"a}b{c}", "a}b"},
        {"{{x}}y", "}y"},
        {"<i>angle</i> tags stay", "<i>angle</i> tags stay"},
        {"{}", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Engine::trimFormatInSubtitle(QString::fromUtf8(c[0])), QString::fromUtf8(c[1])) << c[0];
}

// The numbering decides where a cue begins: the parser waits for 1 and then takes a line as a new
// cue only when it is the next number. With 1 followed by 3 there is a single cue, whose text
// swallows the 3, its time line and C. A bad time line ends the parse, but the cues read before it
// are kept.
TEST(SubtitleSrt, ParsesByNumberingTimesAndText)
{
    // Both time lines end in a line feed, so a row can append the cue text directly. The first
    // lasts 2.5 - 1 = 1.5 s, the second 6 - 5 = 1 s.
    const char *t1 = "00:00:01,000 --> 00:00:02,500\n";
    const char *t2 = "00:00:05,000 --> 00:00:06,000\n";
    // Blank lines within the text are skipped and the remaining lines joined with CR LF. A blank
    // line straight after the number is different: it stands where the time line is wanted and
    // ends the parse.
    struct Case
    {
        const char *label;
        std::string text;
        // The duration is end minus start even if a time could not be read: 00:00:01.000 counts as
        // 0, so with an end of 2 s the cue gets start 0 and duration 2.
        SubtitleList expected;
    } cases[] = {
        {"two cues", std::string("1\n") + t1 + "Hello\n\n2\n" + t2 + "World\n",
            {cue("Hello", 1, 1.5), cue("World", 5, 1)}},
        {"two lines joined by CR LF", std::string("1\n") + t1 + "first\nsecond\n",
            {cue("first\r\nsecond", 1, 1.5)}},
        {"blank lines inside a cue are skipped", std::string("1\n") + t1 + "a\n\n\nb\n",
            {cue("a\r\nb", 1, 1.5)}},
        {"alignment block dropped", std::string("1\n") + t1 + "{\\an8}Top\n", {cue("Top", 1, 1.5)}},
        {"lines are trimmed", std::string("  1 \t\n  00:00:01,000-->00:00:02,500  \n  x  \n"),
            {cue("x", 1, 1.5)}},
        {"no final line feed", std::string("1\n") + t1 + "end", {cue("end", 1, 1.5)}},
        {"lines before the first number ignored",
            std::string("WEBVTT\n\n00:00:09,000 --> 00:00:10,000\nskip\n1\n") + t1 + "kept\n",
            {cue("kept", 1, 1.5)}},
        {"numbered from 0", std::string("0\n") + t1 + "x\n\n1\n", {}},
        {"numbered from 2", std::string("2\n") + t1 + "x\n\n3\n" + t2 + "y\n", {}},
        {"leading zeros still count", std::string("001\n") + t1 + "x\n", {cue("x", 1, 1.5)}},
        {"a skipped number makes text", std::string("1\n") + t1 + "A\n\n3\n" + t2 + "C\n",
            {cue("A\r\n3\r\n00:00:05,000 --> 00:00:06,000\r\nC", 1, 1.5)}},
        {"a repeated number is text", std::string("1\n") + t1 + "A\n1\n", {cue("A\r\n1", 1, 1.5)}},
        {"a cue without text is not emitted", std::string("1\n") + t1 + "\n2\n" + t2 + "B\n",
            {cue("B", 5, 1)}},
        {"a point in the time gives 0", std::string("1\n00:00:01.000 --> 00:00:02,000\nx\n"),
            {cue("x", 0, 2)}},
        {"a time line without arrow ends the parse",
            std::string("1\n") + t1 + "A\n\n2\nnot a time\nB\n\n3\n" + t2 + "C\n", {cue("A", 1, 1.5)}},
        {"two arrows end the parse", std::string("1\n") + t1 + "A\n\n2\n1 --> 2 --> 3\nB\n",
            {cue("A", 1, 1.5)}},
        {"a blank line after the number ends the parse", std::string("1\n\n") + t1 + "A\n", {}},
        {"carriage returns only: one line", std::string("1\r") + "00:00:01,000 --> 00:00:02,500\rA\r", {}},
        {"empty", std::string(), {}},
    };
    for (const Case &c : cases)
        expectCues(Engine::parseSRT(QString::fromStdString(c.text)), c.expected, c.label);
}

// After trimming, a line must begin with Dialogue, a colon and a space, in that case. The text
// starts after the ninth comma and keeps its own commas, so "Hello, world" stays whole. Unlike in
// SRT, a cue without text is kept.
TEST(SubtitleSsa, ParsesDialogueLines)
{
    // Holds eight commas, with the times in the second and third fields. The ninth, which opens
    // the text, is left to the rows so that one of them can go without it. The duration is 4.00 -
    // 1.50 = 2.5.
    const std::string head = "Dialogue: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,";
    // \N becomes a single line feed, not the CR LF that parseSRT puts between lines, while \n and
    // \h stay as typed.
    struct Case
    {
        const char *label;
        std::string line;
        SubtitleList expected;
    } cases[] = {
        {"times and a comma in the text", head + ",Hello, world", {cue("Hello, world", 1.5, 2.5)}},
        {"\\N splits lines, other escapes stay", head + ",one\\Ntwo\\nthree\\h",
            {cue("one\ntwo\\nthree\\h", 1.5, 2.5)}},
        {"leading block then inner blocks", head + ",{\\an8}{\\i1}It{\\i0}alic", {cue("Italic", 1.5, 2.5)}},
        {"text trimmed", head + ",   padded   ", {cue("padded", 1.5, 2.5)}},
        {"eight commas: a cue without text", head, {cue("", 1.5, 2.5)}},
        {"nothing after the ninth comma", head + ",", {cue("", 1.5, 2.5)}},
        {"only a leading block", head + ",{\\pos(1,2)}", {cue("", 1.5, 2.5)}},
        {"an unclosed leading block stays", head + ",{open", {cue("{open", 1.5, 2.5)}},
        {"seven commas: ignored", "Dialogue: 0,0:00:01.50,0:00:04.00,Default,,0,0", {}},
        {"no space after the colon", "Dialogue:0,0:00:01.50,0:00:04.00,Default,,0,0,0,,x", {}},
        {"lower case", "dialogue: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,x", {}},
        {"comment line", "Comment: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,x", {}},
        {"indented line counts", "   " + head + ",x", {cue("x", 1.5, 2.5)}},
        {"bad times give 0", "Dialogue: 0,later,0:00:02.00,Default,,0,0,0,,x", {cue("x", 0, 2)}},
    };
    for (const Case &c : cases)
        expectCues(Engine::parseSSA(QString::fromStdString(c.line)), c.expected, c.label);

    // A whole script with headers, style lines and CR LF endings, of which only the Dialogue lines
    // give cues. B at 3 s stands before A at 1 s and must stay there, since parseSSA does not
    // sort.
    const QString script = QStringLiteral(
        "[Script Info]\r\nTitle: x\r\n\r\n[V4+ Styles]\r\nFormat: Name, Fontname\r\nStyle: "
        "Default,Arial\r\n\r\n"
        "[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
        "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,B\r\n"
        "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,A\r\n");
    expectCues(Engine::parseSSA(script), {cue("B", 3, 1), cue("A", 1, 1)}, "script in file order");
}

// Runs the same two cues through each encoding with LF and CR LF. The cues must come out equal
// each time, while decodeSubtitleData must hand back the text with its line endings untouched.
TEST(SubtitleData, EncodingsAndLineEndings)
{
    // The text mixes characters of one, two and three UTF-8 bytes, so a wrong guess at the
    // encoding shows up. It opens with an ASCII digit, whose zero byte comes second in UTF-16LE
    // and first in UTF-16BE; the rows without a mark depend on that.
    const QString srt = QStringLiteral("1\n00:00:01,000 --> 00:00:02,500\nH\u00e9llo \u266a\n\n2\n"
                                       "00:00:03,000 --> 00:00:04,000\n\u65e5\u672c\n");
    const SubtitleList expected = {cue("H\u00e9llo \u266a", 1, 1.5), cue("\u65e5\u672c", 3, 1)};
    // QStringEncoder::encode() returns a lazy object that refers to the encoder, so it is turned
    // into a QByteArray while the encoder still exists.
    const auto encode = [](const QString &text, QStringConverter::Encoding encoding, bool mark) {
        QStringEncoder encoder(
            encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encoder.encode(text));
    };
    struct Encoding
    {
        const char *label;
        QStringConverter::Encoding encoding;
        bool mark;
    } encodings[] = {
        {"UTF-8", QStringConverter::Utf8, false},
        {"UTF-8 with mark", QStringConverter::Utf8, true},
        {"UTF-16LE with mark", QStringConverter::Utf16LE, true},
        {"UTF-16BE with mark", QStringConverter::Utf16BE, true},
        {"UTF-16LE by its zero bytes", QStringConverter::Utf16LE, false},
        {"UTF-16BE by its zero bytes", QStringConverter::Utf16BE, false},
    };
    for (const Encoding &e : encodings) {
        for (const char *ending : {"\n", "\r\n"}) {
            QString text = srt;
            text.replace(u'\n', QString::fromLatin1(ending));
            // ending[1] is the terminating zero for LF and the line feed for CR LF, which tells
            // the two apart.
            const std::string label = std::string(e.label) + (ending[1] ? " CRLF" : " LF");
            const QByteArray data = encode(text, e.encoding, e.mark);
            expectCues(Engine::parseSubtitleData(data, QStringLiteral("movie.srt")), expected, label.c_str());
            // The mark never reaches the text.
            const std::optional<QString> decoded = Engine::decodeSubtitleData(data);
            // Dereferencing an empty optional is undefined, so a failed decode has to stop the
            // test here.
            ASSERT_TRUE(decoded) << label;
            EXPECT_EQ(*decoded, text) << label;
        }
        // Lines are split at line feeds. With carriage returns alone the whole file is one line,
        // which is no cue number, so nothing is parsed.
        QString crOnly = srt;
        crOnly.replace(u'\n', u'\r');
        EXPECT_TRUE(
            Engine::parseSubtitleData(encode(crOnly, e.encoding, e.mark), QStringLiteral("a.srt")).isEmpty())
            << e.label << " CR";
    }

    // Undecodable data: Latin-1 bytes in what the first bytes call UTF-8, a broken UTF-16 pair, half a unit.
    const QByteArray latin1 = QByteArray("1\n00:00:01,000 --> 00:00:02,000\nd\xe9j\xe0 vu\n");
    QByteArray brokenPair =
        encode(QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nx\n"), QStringConverter::Utf16LE, true);
    // These are the little endian bytes of 0xD800, a high surrogate, followed by x where a low
    // surrogate is required. The lengths are given because a C string would end at the first zero
    // byte.
    brokenPair.append("\x00\xd8", 2).append("x\0", 2);
    QByteArray halfUnit =
        encode(QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nx\n"), QStringConverter::Utf16BE, true);
    // A UTF-16 unit takes two bytes, so one extra byte leaves a unit that cannot be completed.
    halfUnit.append('\0');
    for (const QByteArray &data : {latin1, brokenPair, halfUnit}) {
        EXPECT_FALSE(Engine::decodeSubtitleData(data));
        EXPECT_TRUE(Engine::parseSubtitleData(data, QStringLiteral("a.srt")).isEmpty());
    }
}

// The part after the last point picks the parser, in upper or lower case; with an unknown
// extension or none the result is empty. Both inputs list their cues out of time order, so the
// expected lists show that sorting follows parsing.
TEST(SubtitleData, ExtensionLengthAndOrder)
{
    const QByteArray srt("1\n00:00:30,000 --> 00:00:31,000\nC\n\n2\n00:00:10,000 --> 00:00:11,000\nA\n\n"
                         "3\n00:00:20,000 --> 00:00:21,000\nB\n");
    const QByteArray ssa(
        "Dialogue: 0,0:00:02.00,0:00:03.00,D,,0,0,0,,two\nDialogue: 0,0:00:01.00,0:00:02.00,D,,0,0,0,,one\n");
    const SubtitleList sortedSrt = {cue("A", 10, 1), cue("B", 20, 1), cue("C", 30, 1)};
    const SubtitleList sortedSsa = {cue("one", 1, 1), cue("two", 2, 1)};
    struct Case
    {
        const char *name;
        QByteArray data;
        SubtitleList expected;
    } cases[] = {
        {"film.srt", srt, sortedSrt},
        {"FILM.SRT", srt, sortedSrt},
        {"film.en.srt", srt, sortedSrt},
        {"film.ass", ssa, sortedSsa},
        {"film.SSA", ssa, sortedSsa},
        {"film.txt", srt, {}},
        {"srt", srt, {}},
        {"film.ass", srt, {}}, // the extension decides, not the content
        {"film.srt", QByteArray("1\n0:0:1,0"), {}}, // 9 bytes
        {"film.srt", QByteArray(), {}},
    };
    for (const Case &c : cases)
        expectCues(Engine::parseSubtitleData(c.data, QString::fromLatin1(c.name)), c.expected, c.name);
}

// A cue is found from 0.2 s before its start up to and including its end. For "ten", with start 10
// and duration 2, that is 9.8 to 12, so 9.79 and 12.01 find nothing. At 31.5 both "long" (30 to
// 40) and "inner" (31 to 32) fit, and the earlier start is returned.
TEST(SubtitleLookup, EdgesGapsAndOverlaps)
{
    SubtitleList list = {cue("late", 20, 1), cue("ten", 10, 2), cue("long", 30, 10), cue("inner", 31, 1)};
    // The list above is written out of order, so the lookups below also depend on this sort.
    Engine::sortSubtitles(list);
    struct Case
    {
        double time;
        const char *text; // nullptr: no cue
    } cases[] = {
        {0, nullptr}, // before the first
        {9.79, nullptr},
        {9.8, "ten"}, // shown 0.2 s early
        {10, "ten"}, // exact start
        {12, "ten"}, // exact end
        {12.01, nullptr}, // just after
        {15, nullptr}, // in a gap
        {19.8, "late"},
        {21, "late"},
        {31.5, "long"}, // overlapping cues: the earlier start wins
        {40, "long"},
        {40.5, nullptr}, // after the last
        {-1, nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<Subtitle> found = Engine::findSubtitle(list, c.time);
        if (!c.text) {
            EXPECT_FALSE(found) << c.time << " gave " << (found ? found->text.toStdString() : "");
            continue;
        }
        // value_or turns a missed lookup into a plain text mismatch instead of a read from an
        // empty optional.
        EXPECT_EQ(found.value_or(Subtitle {}).text, QString::fromUtf8(c.text)) << c.time;
    }
    EXPECT_FALSE(Engine::findSubtitle({}, 0));

    // compare gives -1 for an earlier start and 1 otherwise, equal starts included, so a caller
    // cannot wait for 0 as a sign of equality.
    EXPECT_EQ(cue("", 1, 0).compare(cue("", 2, 0)), -1);
    EXPECT_EQ(cue("", 2, 0).compare(cue("", 1, 0)), 1);
    EXPECT_EQ(cue("", 1, 0).compare(cue("", 1, 0)), 1); // never equal
}
