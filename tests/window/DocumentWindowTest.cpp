/*
 * Opens a text file and a PDF from the explorer and checks by OCR that their words are drawn, in
 * both layouts. The PDF is assembled in memory by pdfWithLine(), and SetUp() puts both files in
 * one folder on the reader before the application starts. The test goes from one document to the
 * other by stepping back to that folder.
 */
#include "WindowTest.h"

#include <QByteArray>
#include <QList>

namespace {

// A one-page PDF with one line in large Helvetica, written out by hand (the test has no GUI to draw
// with).
QByteArray pdfWithLine(const QByteArray &line)
{
    // The line goes in unescaped, so it must not hold a backslash or an unbalanced parenthesis,
    // which have meaning in a PDF string.
    const QByteArray content = "BT /F1 40 Tf 60 600 Td (" + line + ") Tj ET";
    // An object's number is its place in this list plus one, and references such as 2 0 R rely on
    // that order.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte where the object begins: 9 for
        // the first, just after the header line.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Five objects make six entries, since entry 0 heads the free list. Every entry has to be 20
    // bytes long, hence the ten padded digits and the space before each newline.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
        QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

class DocumentWindowTest : public WindowTest, public ::testing::WithParamInterface<Idiom>
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        putOnReader(QStringLiteral("usb1/Docs/Harvest.pdf"), pdfWithLine("Golden Harvest"));
        // The byte 0xE9 is é in Latin-1 and is not valid UTF-8 here, so the file cannot be read as
        // plain UTF-8; the test looks only for the first line.
        putOnReader(QStringLiteral("usb1/Docs/Notes.txt"), "Bright lanterns\nat the caf\xe9");
        startReader();
        startApp(GetParam());
        ASSERT_TRUE(waitForText(QStringLiteral("Zembrik-Window"))) << "the reader was not found";
    }
};

TEST_P(DocumentWindowTest, APdfAndATextFileFromTheExplorerShowTheirWords)
{
    ASSERT_TRUE(clickTextUntil(QStringLiteral("USB Drive"), QStringLiteral("Docs")));
    ASSERT_TRUE(clickText(QStringLiteral("Docs")));
    ASSERT_TRUE(clickText(QStringLiteral("Notes.txt")));
    ScreenText seen;
    EXPECT_TRUE(waitForText(QStringLiteral("Bright lanterns"), Bound, &seen)) << seen.text().toStdString();
    screenshot(QStringLiteral("text"));

    pressKeys(QStringLiteral("alt+Left"));
    ASSERT_TRUE(clickText(QStringLiteral("Harvest.pdf")));
    EXPECT_TRUE(waitForText(QStringLiteral("Golden Harvest"), Bound, &seen)) << seen.text().toStdString();
    screenshot(QStringLiteral("pdf"));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DocumentWindowTest, ::testing::Values(Idiom::Phone, Idiom::Tablet), idiomName);

} // namespace
