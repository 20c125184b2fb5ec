/*
 * Runs an external helper on a screenshot, parses the words it prints and searches them. The
 * searches rely on the order in which the helper printed the words.
 */
#include "ScreenText.h"

#include <QProcess>
#include <QStringList>

ScreenText ScreenText::read(const QString &imagePath, const QRect &region)
{
    QStringList args {QStringLiteral("ocr"), imagePath};
    if (!region.isEmpty()) {
        for (int value : {region.x(), region.y(), region.width(), region.height()})
            args << QString::number(value);
    }
    QProcess ocr;
    ocr.start(QStringLiteral(ZK_WINDOW_HELPER), args);
    ScreenText text;
    // A failed or slow run gives no words, just as a blank picture does.
    if (!ocr.waitForFinished(60000) || ocr.exitCode() != 0)
        return text;
    const QStringList lines = QString::fromUtf8(ocr.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char(' '));
        if (fields.size() < 7)
            continue;
        ScreenWord word;
        word.box = QRect(fields[0].toInt(), fields[1].toInt(), fields[2].toInt(), fields[3].toInt());
        word.confidence = fields[4].toInt();
        word.line = fields[5];
        // Joins the rest again, in case the text itself holds spaces.
        word.text = fields.mid(6).join(QLatin1Char(' '));
        text.m_words << word;
    }
    return text;
}

std::optional<QRect> ScreenText::findWordContaining(const QString &fragment) const
{
    for (const ScreenWord &word : m_words) {
        if (word.text.contains(fragment))
            return word.box;
    }
    return std::nullopt;
}

std::optional<QRect> ScreenText::find(const QString &phrase) const
{
    const QStringList wanted = phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (wanted.isEmpty())
        return std::nullopt;
    // Tries each start that leaves room for the whole phrase; with fewer words than wanted the
    // loop does not run.
    for (qsizetype first = 0; first + wanted.size() <= m_words.size(); ++first) {
        QRect box;
        bool match = true;
        for (qsizetype i = 0; i < wanted.size() && match; ++i) {
            const ScreenWord &word = m_words[first + i];
            match = word.text == wanted[i] && word.line == m_words[first].line;
            // Uniting with the empty box gives the first word's box, which then grows with each
            // match.
            box = box.united(word.box);
        }
        if (match)
            return box;
    }
    return std::nullopt;
}

QString ScreenText::text() const
{
    QString all;
    QString line;
    for (const ScreenWord &word : m_words) {
        if (!all.isEmpty())
            all += word.line == line ? QLatin1Char(' ') : QLatin1Char('\n');
        all += word.text;
        line = word.line;
    }
    return all;
}
