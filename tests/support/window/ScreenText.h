#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <optional>

// The words tesseract reads on a screenshot, with their boxes in the screenshot's pixels.
struct ScreenWord
{
    QString text;
    QRect box;
    int confidence = 0;
    QString line; // words of one line share it
};

class ScreenText
{
public:
    // Reads `region` of the image at `imagePath` (the whole image when the region is empty) with
    // the `xwin ocr` helper.
    static ScreenText read(const QString &imagePath, const QRect &region = QRect());

    const QList<ScreenWord> &words() const { return m_words; }
    // Where `phrase` stands: its words one after another on one line, compared exactly. The box
    // holds all of them.
    std::optional<QRect> find(const QString &phrase) const;
    bool contains(const QString &phrase) const { return find(phrase).has_value(); }
    // The first word holding `fragment` (a field's frame or cursor may stick to a word, and "." may
    // be read as ","): its box.
    std::optional<QRect> findWordContaining(const QString &fragment) const;
    // Every word, a line of text per screen line (for failure messages).
    QString text() const;

private:
    QList<ScreenWord> m_words;
};
