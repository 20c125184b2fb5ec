// Draws the application's named images into resources/images at twice their point size: the file,
// check-mark and detail icons, the bar button glyphs, the side bar's row images and the home screen's
// storage and status images, and the settings' battery, signal, lock and network-mark images. Build and run
// from the repository root:
// clang-format off
//   g++ -std=c++20 -fPIC resources/tools/make_icons.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/make_icons
//   QT_QPA_PLATFORM=offscreen /tmp/make_icons resources/images
// clang-format on
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

// Pixels per point. canvas() sizes images with it and the drawing functions scale their painters
// by it, so shapes are given in points. save() spells out the matching "@2x" itself, so the two
// must change together.
const qreal Scale = 2.0;

// Takes the size in points, so canvas(22, 22) is 44 by 44 pixels. A new QImage holds uninitialised
// memory; without the fill, stray pixels would show wherever a drawing leaves the canvas bare.
QImage canvas(int w, int h)
{
    QImage img(int(w * Scale), int(h * Scale), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// The ".png" suffix selects the file format. Qt reads "@2x" in a file name as a device pixel ratio
// of 2, so a 44-pixel image is shown at 22 points.
void save(const QImage &img, const QString &dir, const QString &name)
{
    img.save(dir + QLatin1Char('/') + name + QStringLiteral("@2x.png"));
}

// A sheet of paper with a folded corner and a coloured band holding a short label.
QImage document(int side, const QColor &color, const QString &label)
{
    QImage img = canvas(side, side);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    // The sheet is centred and its measures follow the side: for 64 points it is 46.08 wide and
    // 57.6 high, starts at (8.96, 3.2) and has a fold of 12.9.
    const qreal w = side * 0.72, h = side * 0.9, x = (side - w) / 2, y = (side - h) / 2, fold = w * 0.28;
    QPainterPath page;
    page.moveTo(x, y);
    page.lineTo(x + w - fold, y);
    page.lineTo(x + w, y + fold);
    page.lineTo(x + w, y + h);
    page.lineTo(x, y + h);
    page.closeSubpath();
    p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), side / 40.0));
    p.setBrush(Qt::white);
    p.drawPath(page);
    QPainterPath corner;
    // The path is left open, so the pen draws just the two inner edges of the fold, while the fill
    // still closes the triangle. The slanted edge already has its line from the page outline.
    corner.moveTo(x + w - fold, y);
    corner.lineTo(x + w - fold, y + fold);
    corner.lineTo(x + w, y + fold);
    p.setBrush(QColor(0xe0, 0xe0, 0xe0));
    p.drawPath(corner);
    if (!label.isEmpty()) {
        // The band sticks out of the sheet by 6% of the side on the left and on the right, so it
        // is wider than the page it labels.
        const QRectF band(x - side * 0.06, y + h * 0.55, w + side * 0.12, h * 0.26);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(band, side / 30.0, side / 30.0);
        QFont f;
        f.setBold(true);
        // The lower limit matters for the small icons: at side 33 the band is 7.72 high and 62% of
        // that truncates to 4, so 5 is used. At side 64 the result is 9.
        f.setPixelSize(qMax(5, int(band.height() * 0.62)));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(band, Qt::AlignCenter, label);
    } else {
        // Without a label, `color` is not used; four grey text lines at 40, 52, 64 and 76% of the
        // sheet's height take the band's place.
        p.setPen(QPen(QColor(0xc8, 0xc8, 0xc8), side / 30.0));
        for (int i = 0; i < 4; ++i) {
            const qreal ly = y + h * (0.4 + 0.12 * i);
            p.drawLine(QPointF(x + w * 0.18, ly), QPointF(x + w * 0.82, ly));
        }
    }
    return img;
}

QImage folder(int side)
{
    QImage img = canvas(side, side);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    // The body sits 4% of the side below centre, which leaves room for the tab that rises above
    // it.
    const qreal w = side * 0.9, h = side * 0.7, x = (side - w) / 2, y = (side - h) / 2 + side * 0.04;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4a, 0x90, 0xd9));
    // The tab is drawn first because the body covers its lower part. At side 64 it runs from y
    // 7.04 to 19.84 and the body starts at 12.16, so about 5 points stay visible.
    p.drawRoundedRect(QRectF(x, y - side * 0.08, w * 0.42, side * 0.2), side / 20.0, side / 20.0);
    p.setBrush(QColor(0x6c, 0xb2, 0xf0));
    p.drawRoundedRect(QRectF(x, y, w, h), side / 16.0, side / 16.0);
    return img;
}

// A rounded square of `color` with a white glyph drawn by `glyph` in a unit box.
template<typename F>
QImage badge(int side, const QColor &color, F glyph)
{
    QImage img = canvas(side, side);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    // Margin around the square on each side, 5.12 points for a side of 64.
    const qreal m = side * 0.08;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(m, m, side - 2 * m, side - 2 * m), side / 6.0, side / 6.0);
    // From here the glyph's coordinates run from 0 to 100 across the coloured square, whatever the
    // icon's size. At side 64 the square is 53.76 points wide, so one glyph unit is 0.5376 points.
    p.translate(m, m);
    p.scale((side - 2 * m) / 100.0, (side - 2 * m) / 100.0);
    // Set before the call because the badge glyphs choose no colours of their own.
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    glyph(p);
    return img;
}

// Uses the 0 to 100 box and the caller's pen and brush, so badge() gets a white note and
// musicPlaceholder() a grey one. Each stem ends on the right edge of its note head, at x 44 and
// 80, and the beam spans both stems.
void musicGlyph(QPainter &p)
{
    p.drawEllipse(QRectF(22, 60, 22, 18));
    p.drawEllipse(QRectF(58, 52, 22, 18));
    p.drawRect(QRectF(38, 22, 6, 46));
    p.drawRect(QRectF(74, 14, 6, 46));
    QPolygonF beam({QPointF(38, 22), QPointF(80, 14), QPointF(80, 26), QPointF(38, 34)});
    p.drawPolygon(beam);
}

// Camera body and lens in the 0 to 100 box, filled with the brush that badge() has set. The lens
// starts 4 units to the right of the body.
void movieGlyph(QPainter &p)
{
    p.drawRoundedRect(QRectF(16, 30, 50, 40), 6, 6);
    p.drawPolygon(QPolygonF({QPointF(70, 50), QPointF(86, 34), QPointF(86, 66)}));
}

// A sun over two peaks in the 0 to 100 box. It sets no pen or brush, as photoPlaceholder() also
// draws it, in grey and with an outline.
void photoGlyph(QPainter &p)
{
    p.drawEllipse(QRectF(60, 20, 16, 16));
    p.drawPolygon(
        QPolygonF({QPointF(14, 80), QPointF(40, 40), QPointF(60, 66), QPointF(70, 54), QPointF(88, 80)}));
}

QImage checkMark(int side, bool on)
{
    QImage img = canvas(side, side);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    // The inset keeps the outline inside the canvas: the 1.5-point pen of the off state reaches
    // 0.75 beyond the circle's edge.
    const QRectF circle(1.5, 1.5, side - 3, side - 3);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x02, 0x5a, 0xbd));
        p.drawEllipse(circle);
        p.setPen(QPen(Qt::white, side / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // The tick is given in fractions of the side, so it grows with the circle; at 22 points it
        // runs through (6.16, 11.44), (9.68, 14.96) and (16.06, 7.7).
        p.drawPolyline(QPolygonF({QPointF(side * 0.28, side * 0.52), QPointF(side * 0.44, side * 0.68),
            QPointF(side * 0.73, side * 0.35)}));
    } else {
        p.setPen(QPen(QColor(0xac, 0xac, 0xac), 1.5));
        // Alpha 200 of 255 lets a little of what lies beneath show through the unticked circle.
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawEllipse(circle);
    }
    return img;
}

QImage detail(int side)
{
    QImage img = canvas(side, side);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    const QColor tint(0x02, 0x5a, 0xbd);
    p.setPen(QPen(tint, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.5, 1.5, side - 3, side - 3));
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    // The dot and stem of an "i", both centred on side / 2: half of 2.8 and half of 2.4 are taken
    // off to get their left edges.
    p.drawEllipse(QRectF(side / 2.0 - 1.4, side * 0.24, 2.8, 2.8));
    p.drawRoundedRect(QRectF(side / 2.0 - 1.2, side * 0.42, 2.4, side * 0.36), 1, 1);
    return img;
}

// A bar button glyph: one colour on a transparent 24-point square. Bars show bar button images
// re-tinted with their own tint, so only the shape counts.
QImage barGlyph(const std::function<void(QPainter &)> &draw, const QColor &color = QColor(0x02, 0x5a, 0xbd))
{
    // The glyphs passed in have their coordinates written for this 24-point square, so the side
    // can't change without redrawing them.
    const int side = 24;
    QImage img = canvas(side, side);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    // The pen is 2 points wide with round caps, so a single point drawn by a glyph comes out as a
    // dot.
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Glyphs come out as outlines unless they set a brush themselves, as the refresh, more and
    // player glyphs do.
    p.setBrush(Qt::NoBrush);
    draw(p);
    return img;
}

// The same circle and tick idea as checkMark(), but as plain lines in one colour, so that it can
// be re-tinted.
void selectGlyph(QPainter &p)
{
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.5, 15.5), QPointF(16.5, 8.5)}));
}

void newFolderGlyph(QPainter &p)
{
    QPainterPath outline;
    outline.moveTo(2, 6);
    outline.lineTo(9, 6);
    outline.lineTo(11, 8);
    outline.lineTo(22, 8);
    outline.lineTo(22, 20);
    outline.lineTo(2, 20);
    outline.closeSubpath();
    p.drawPath(outline);
    // The two lines cross at (12, 14), the middle of the folder's front, and form the plus sign.
    p.drawLine(QPointF(12, 11), QPointF(12, 17));
    p.drawLine(QPointF(9, 14), QPointF(15, 14));
}

void listGlyph(QPainter &p)
{
    for (int i = 0; i < 3; ++i) {
        const qreal y = 6 + i * 6;
        // The round pen cap turns this point into a 2-point bullet; the rows lie at y 6, 12 and
        // 18.
        p.drawPoint(QPointF(4, y));
        p.drawLine(QPointF(8, y), QPointF(21, y));
    }
}

// Cells start at 3 and 13 and are 8 wide, so the last one ends at 21 and the margin is 3 on each
// side.
void gridGlyph(QPainter &p)
{
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            p.drawRoundedRect(QRectF(3 + col * 10, 3 + row * 10, 8, 8), 1.5, 1.5);
}

// One arrow up at x 8 and one down at x 16. The shafts and heads share their tips, at y 4 and y
// 20.
void sortGlyph(QPainter &p)
{
    p.drawLine(QPointF(8, 4), QPointF(8, 20));
    p.drawPolyline(QPolygonF({QPointF(4, 8), QPointF(8, 4), QPointF(12, 8)}));
    p.drawLine(QPointF(16, 4), QPointF(16, 20));
    p.drawPolyline(QPolygonF({QPointF(12, 16), QPointF(16, 20), QPointF(20, 16)}));
}

void refreshGlyph(QPainter &p)
{
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. This
    // one starts at 60 degrees and covers 290, which leaves a 70-degree gap on the right.
    p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 290 * 16);
    p.setPen(Qt::NoPen);
    // The arrowhead is filled with a fixed blue, equal to barGlyph()'s default colour; with
    // another colour passed to barGlyph(), only the arc would follow it.
    p.setBrush(QColor(0x02, 0x5a, 0xbd));
    // Covers the arc's start, which lies near (16, 5.1), and points to the right into the gap.
    p.drawPolygon(QPolygonF({QPointF(13, 1), QPointF(19, 5.5), QPointF(13, 9)}));
}

void cancelGlyph(QPainter &p)
{
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
}

void shareGlyph(QPainter &p)
{
    // The box is left open at the top between x 9 and 15, where the arrow leaves it.
    p.drawPolyline(QPolygonF(
        {QPointF(9, 9), QPointF(5, 9), QPointF(5, 21), QPointF(19, 21), QPointF(19, 9), QPointF(15, 9)}));
    p.drawLine(QPointF(12, 2), QPointF(12, 15));
    p.drawPolyline(QPolygonF({QPointF(8, 6), QPointF(12, 2), QPointF(16, 6)}));
}

void copyGlyph(QPainter &p)
{
    p.drawRoundedRect(QRectF(8, 8, 12, 13), 1.5, 1.5);
    // The sheet behind is an open line that stops short of the front sheet, so no hidden edge
    // shows through the unfilled front.
    p.drawPolyline(
        QPolygonF({QPointF(5, 16), QPointF(4, 16), QPointF(4, 3), QPointF(15, 3), QPointF(15, 4)}));
}

void trashGlyph(QPainter &p)
{
    p.drawLine(QPointF(3, 6), QPointF(21, 6));
    p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(9, 3), QPointF(15, 3), QPointF(15, 6)}));
    // The polygon closes along y 6, on top of the lid line; the sides taper from 13 points wide at
    // the top to 10 at the bottom.
    p.drawPolygon(QPolygonF({QPointF(5.5, 6), QPointF(7, 21), QPointF(17, 21), QPointF(18.5, 6)}));
    p.drawLine(QPointF(10, 10), QPointF(10, 17));
    p.drawLine(QPointF(14, 10), QPointF(14, 17));
}

// An outline only, since barGlyph() sets no brush. playerPlayGlyph() draws the same triangle
// filled.
void playGlyph(QPainter &p)
{
    p.drawPolygon(QPolygonF({QPointF(7, 4), QPointF(19, 12), QPointF(7, 20)}));
}

// The grey picture a photo's page shows while its image is not there yet.
QImage photoPlaceholder()
{
    // A side of 100 points lets photoGlyph() draw here without the extra scaling that badge()
    // needs.
    const int side = 100;
    QImage img = canvas(side, side);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    p.setPen(QPen(QColor(0x9a, 0x9a, 0x9a), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(8, 16, 84, 68), 6, 6);
    p.setBrush(QColor(0x9a, 0x9a, 0x9a));
    // Moves the glyph's base line from y 80 to 84, the lower edge of the frame (16 + 68).
    p.translate(0, 4);
    photoGlyph(p);
    return img;
}

void moreGlyph(QPainter &p)
{
    p.setPen(Qt::NoPen);
    // The fixed blue equals barGlyph()'s default colour, so the dots do not follow another colour
    // passed to it. Their centres lie at x 5, 12 and 19.
    p.setBrush(QColor(0x02, 0x5a, 0xbd));
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(5 + i * 7, 12), 2.2, 2.2);
}

// Side-bar row images: drawn in one colour and re-tinted grey by the menu.
void settingsGlyph(QPainter &p)
{
    p.drawEllipse(QPointF(12, 12), 3.5, 3.5);
    p.drawEllipse(QPointF(12, 12), 7.5, 7.5);
    for (int i = 0; i < 8; ++i) {
        // Each tooth is drawn pointing up from the ring and turned about (12, 12) by a multiple of
        // 45 degrees. Without save() and restore() the moves and turns would add up from one tooth
        // to the next.
        p.save();
        p.translate(12, 12);
        p.rotate(i * 45);
        p.drawLine(QPointF(0, -7.5), QPointF(0, -10.5));
        p.restore();
    }
}

// The walls start at y 10, just under the slope of the roof, and the door ends at 20.5, on the
// floor line.
void homeGlyph(QPainter &p)
{
    p.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(12, 3.5), QPointF(21, 12)}));
    p.drawPolyline(QPolygonF({QPointF(6, 10), QPointF(6, 20.5), QPointF(18, 20.5), QPointF(18, 10)}));
    p.drawRect(QRectF(10, 14, 4, 6.5));
}

// A separate drawing from photoGlyph(): that one is filled and uses a 0 to 100 box, while this one
// is in lines on barGlyph()'s 24 points.
void tabPhotoGlyph(QPainter &p)
{
    p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
    p.drawEllipse(QPointF(16, 9.5), 1.6, 1.6);
    p.drawPolyline(
        QPolygonF({QPointF(4, 17), QPointF(9, 11), QPointF(13, 15.5), QPointF(15.5, 13), QPointF(20, 17)}));
}

void tabMovieGlyph(QPainter &p)
{
    p.drawRoundedRect(QRectF(3, 7, 12, 10), 2, 2);
    // The lens tip touches the body's right edge at x 15, halfway down its height.
    p.drawPolygon(QPolygonF({QPointF(15, 12), QPointF(21, 8), QPointF(21, 16)}));
}

void tabMusicGlyph(QPainter &p)
{
    p.drawEllipse(QPointF(7, 18), 3, 2.5);
    p.drawEllipse(QPointF(17, 16), 3, 2.5);
    // One line makes both stems and the beam. It starts at the right edge of the left note head (7
    // + 3) and ends at that of the right one (17 + 3).
    p.drawPolyline(QPolygonF({QPointF(10, 18), QPointF(10, 5), QPointF(20, 3), QPointF(20, 16)}));
}

void cameraRollGlyph(QPainter &p)
{
    p.drawRoundedRect(QRectF(2.5, 7, 19, 13), 2, 2);
    // The viewfinder hump begins and ends on the body's top edge, y 7, so the line between needs
    // no separate stroke.
    p.drawPolyline(QPolygonF({QPointF(8, 7), QPointF(9.5, 4), QPointF(14.5, 4), QPointF(16, 7)}));
    p.drawEllipse(QPointF(12, 13.5), 3.8, 3.8);
}

// A screen with two short lines of text above a longer one, all within the frame's 5 to 19 in
// height.
void subtitleGlyph(QPainter &p)
{
    p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2.5, 2.5);
    p.drawLine(QPointF(6, 11), QPointF(11, 11));
    p.drawLine(QPointF(13, 11), QPointF(18, 11));
    p.drawLine(QPointF(6, 15), QPointF(15, 15));
}

// The movie player's controls, white on its dark bar.
void playerPlayGlyph(QPainter &p)
{
    // Takes the fill from the pen, so the shape follows the colour given to barGlyph(), which is
    // white for the player's controls.
    p.setBrush(p.pen().color());
    p.drawPolygon(QPolygonF({QPointF(7, 4), QPointF(19, 12), QPointF(7, 20)}));
}

void playerPauseGlyph(QPainter &p)
{
    p.setBrush(p.pen().color());
    // The bars lie evenly about x 12. The 2-point pen also strokes them, so each comes out 5.5
    // wide with a gap of 3 between.
    p.drawRect(QRectF(6, 5, 3.5, 14));
    p.drawRect(QRectF(14.5, 5, 3.5, 14));
}

void playerFullScreenGlyph(QPainter &p)
{
    // Four corner brackets, clockwise from the top left, each with arms 6 points long.
    p.drawPolyline(QPolygonF({QPointF(3, 9), QPointF(3, 3), QPointF(9, 3)}));
    p.drawPolyline(QPolygonF({QPointF(15, 3), QPointF(21, 3), QPointF(21, 9)}));
    p.drawPolyline(QPolygonF({QPointF(21, 15), QPointF(21, 21), QPointF(15, 21)}));
    p.drawPolyline(QPolygonF({QPointF(9, 21), QPointF(3, 21), QPointF(3, 15)}));
}

// The poster's play button: a white triangle in a dark translucent disc.
QImage videoPlay()
{
    QImage img = canvas(64, 64);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    p.setPen(QPen(Qt::white, 2.5));
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawEllipse(QRectF(2, 2, 60, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The triangle's centre of mass, not its bounding box, lies at the disc's centre: the x values
    // 25, 46 and 25 average 32. Centred by its box it would look shifted to the left.
    p.drawPolygon(QPolygonF({QPointF(25, 18), QPointF(46, 32), QPointF(25, 46)}));
    return img;
}

// The video grid's badge: a small white camera.
QImage videoRecorder()
{
    QImage img = canvas(16, 10);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(0.5, 1, 10, 8), 1.5, 1.5);
    // The lens tip is half a point from the body, whose right edge is at 10.5, so the two read as
    // separate parts.
    p.drawPolygon(QPolygonF({QPointF(11, 5), QPointF(15.5, 1.5), QPointF(15.5, 8.5)}));
    return img;
}

// A grid cell's picture while the video has no thumbnail: a strip of film on grey.
QImage videoThumbnail()
{
    QImage img = canvas(76, 76);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    // Fills the whole tile, so unlike the glyph images this one is opaque.
    p.fillRect(QRectF(0, 0, 76, 76), QColor(0x55, 0x55, 0x5a));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x88, 0x88, 0x90));
    p.drawRect(QRectF(14, 18, 48, 40));
    // The film's holes are painted in the tile's own grey rather than cut out, so this colour must
    // match the one in fillRect() above.
    p.setBrush(QColor(0x55, 0x55, 0x5a));
    for (int i = 0; i < 6; ++i) {
        // Six holes from x 17 to 58.5 in a strip that spans 14 to 62. Both rows keep 3 points from
        // the strip's edge.
        p.drawRect(QRectF(17 + i * 7.5, 21, 4, 4));
        p.drawRect(QRectF(17 + i * 7.5, 51, 4, 4));
    }
    return img;
}

// A drive on a 60-point tile: a rounded body with a connector (USB) or a clipped corner (SD),
// struck through when the volume is not available.
QImage storage(bool sd, bool available)
{
    QImage img = canvas(60, 60);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    // Blue for a volume that is there, grey for one that is not; both kinds of drive share this
    // choice.
    const QColor body = available ? QColor(0x02, 0x5a, 0xbd) : QColor(0xb4, 0xb4, 0xb4);
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    if (sd) {
        p.drawPolygon(
            QPolygonF({QPointF(18, 8), QPointF(46, 8), QPointF(46, 52), QPointF(14, 52), QPointF(14, 14)}));
        p.setBrush(Qt::white);
        // The card's contacts, at x 21, 27, 33 and 39.
        for (int i = 0; i < 4; ++i)
            p.drawRect(QRectF(21 + i * 6, 12, 3, 9));
    } else {
        p.drawRoundedRect(QRectF(20, 22, 20, 32), 4, 4);
        // The connector is a lighter shade of the body colour, so it turns grey along with it. It
        // ends at y 22, where the body begins.
        p.setBrush(body.lighter(130));
        p.drawRect(QRectF(24, 8, 12, 14));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(27, 12, 2, 3));
        p.drawRect(QRectF(31, 12, 2, 3));
    }
    // Drawn last so that the red line lies over the drive.
    if (!available) {
        p.setPen(QPen(QColor(0xe0, 0x40, 0x40), 3));
        p.drawLine(QPointF(12, 52), QPointF(48, 8));
    }
    return img;
}

QImage wifi()
{
    QImage img = canvas(44, 36);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    p.setPen(QPen(QColor(0x99, 0x99, 0x99), 3, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        const qreal r = 8 + i * 8;
        // Arcs of radius 8, 16 and 24 about (22, 32), each from 45 to 135 degrees, which makes a
        // quarter circle opening upwards.
        p.drawArc(QRectF(22 - r, 32 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    p.setBrush(QColor(0x99, 0x99, 0x99));
    p.drawEllipse(QPointF(22, 31), 2, 2);
    return img;
}

QImage warning()
{
    QImage img = canvas(28, 26);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    QPainterPath triangle;
    triangle.moveTo(14, 1);
    triangle.lineTo(27, 25);
    triangle.lineTo(1, 25);
    triangle.closeSubpath();
    // fillPath() paints without an outline, so no pen has to be switched off first.
    p.fillPath(triangle, QColor(0xf0, 0xa0, 0x20));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(14, 9), QPointF(14, 17));
    // The dot of the exclamation mark: the round cap makes a 3-point disc of a single point.
    p.drawPoint(QPointF(14, 21.5));
    return img;
}

// The music player's transport, shuffle and repeat buttons (40 x 30 points), drawn in dark grey.
QImage musicControl(const std::function<void(QPainter &)> &draw, bool on = true)
{
    QImage img = canvas(40, 30);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    // `on` false gives the paler ink of the states that are switched off.
    const QColor ink = on ? QColor(0x33, 0x33, 0x33) : QColor(0xb4, 0xb4, 0xb4);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Pen and brush share the ink, so shapes come out solid. Glyphs made of open lines have to
    // clear the brush, as the shuffle and repeat ones do.
    p.setBrush(ink);
    draw(p);
    return img;
}

void musicPlayGlyph(QPainter &p)
{
    // Coordinates here are for musicControl()'s 40 by 30 canvas, whose middle is (20, 15).
    p.drawPolygon(QPolygonF({QPointF(15, 6), QPointF(28, 15), QPointF(15, 24)}));
}

void musicPauseGlyph(QPainter &p)
{
    // The bars, 14 to 17 and 23 to 26, lie evenly about x 20.
    p.drawRect(QRectF(14, 7, 3, 16));
    p.drawRect(QRectF(23, 7, 3, 16));
}

void musicNextGlyph(QPainter &p)
{
    // The second triangle starts at x 19, where the first one's tip ends, and the bar follows at
    // 30.
    p.drawPolygon(QPolygonF({QPointF(10, 8), QPointF(19, 15), QPointF(10, 22)}));
    p.drawPolygon(QPolygonF({QPointF(19, 8), QPointF(28, 15), QPointF(19, 22)}));
    p.drawLine(QPointF(30, 8), QPointF(30, 22));
}

void musicPrevGlyph(QPainter &p)
{
    // Mirrors the "next" glyph. Scaling applies to the points first and the shift after it, so x
    // becomes 40 - x and the bar moves from 30 to 10. The 40 is the canvas width in musicControl()
    // and must stay equal to it.
    p.translate(40, 0);
    p.scale(-1, 1);
    musicNextGlyph(p);
}

void musicShuffleGlyph(QPainter &p)
{
    // Needed because drawPath() also fills open curves, which would turn the two crossing lines
    // into solid shapes.
    p.setBrush(Qt::NoBrush);
    p.drawPath([] {
        QPainterPath path;
        path.moveTo(9, 9);
        path.cubicTo(18, 9, 20, 21, 29, 21);
        // A second moveTo() starts a new curve in the same path, so the two lines cross without
        // being joined.
        path.moveTo(9, 21);
        path.cubicTo(18, 21, 20, 9, 29, 9);
        return path;
    }());
    p.drawPolyline(QPolygonF({QPointF(26, 6), QPointF(30, 9), QPointF(26, 12)}));
    p.drawPolyline(QPolygonF({QPointF(26, 18), QPointF(30, 21), QPointF(26, 24)}));
}

// A loop of arrows; `one` adds a small "1" in its middle.
void musicRepeatGlyph(QPainter &p, bool one)
{
    // Without this the loop would be a solid block, and the "1", drawn in the same ink, could not
    // be seen.
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(10, 9, 20, 12), 4, 4);
    p.drawPolyline(QPolygonF({QPointF(24, 6), QPointF(27, 9), QPointF(24, 12)}));
    if (one) {
        QFont f;
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        // The text takes its colour from the pen set in musicControl(), and the loop's own
        // rectangle centres it.
        p.drawText(QRectF(10, 9, 20, 12), Qt::AlignCenter, QStringLiteral("1"));
    }
}

// A speaker with sound waves: the audio-route button beside the volume slider (24 points).
QImage routeImage()
{
    QImage img = canvas(24, 24);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    const QColor ink(0x33, 0x33, 0x33);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(QPolygonF(
        {QPointF(3, 9), QPointF(7, 9), QPointF(12, 4), QPointF(12, 20), QPointF(7, 15), QPointF(3, 15)}));
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Both arcs run from 50 degrees below three o'clock to 50 above, so the waves open to the
    // right, level with the speaker's middle at y 12.
    p.drawArc(QRectF(9, 7, 8, 10), -50 * 16, 100 * 16);
    p.drawArc(QRectF(8, 3, 13, 18), -50 * 16, 100 * 16);
    return img;
}

// A large grey note on a light square: the cover of a song that has none.
QImage musicPlaceholder(int side)
{
    QImage img = canvas(side, side);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Combines the pixel scale with the step from musicGlyph()'s 0 to 100 box to the image: for
    // side 120 a unit is 2.4 pixels, and 100 units fill all 240. Only the note is painted, so the
    // area around it stays transparent.
    p.scale(Scale * side / 100.0, Scale * side / 100.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xb4, 0xb4, 0xb4));
    musicGlyph(p);
    return img;
}

// The settings' battery: an outline with a charge bar of `level` thirds (red when low).
QImage battery(int level)
{
    QImage img = canvas(28, 14);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1, 1.5, 23, 11), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x55, 0x55, 0x55));
    p.drawRect(QRectF(24.5, 5, 2, 4));
    // Level 1 and below are red, levels 2 and 3 green.
    p.setBrush(level <= 1 ? QColor(0xe0, 0x30, 0x30) : QColor(0x4c, 0xc0, 0x50));
    // The bar's full width is 19 points, 2 points clear of the outline at both ends. Level 3 fills
    // it, level 2 gives 12.67 and level 1 gives 6.33; `level` must stay within 0 to 3 for the bar
    // to fit.
    p.drawRect(QRectF(3, 3.5, 19.0 * level / 3.0, 7));
    return img;
}

// A Wi-Fi fan of three arcs over a dot; `bars` of them drawn dark, the rest light.
QImage wirelessSignal(int bars)
{
    QImage img = canvas(20, 16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    // The common centre of the arcs and the dot, low on the canvas because the fan spreads
    // upwards, up to radius 12.
    const QPointF base(10, 14);
    for (int i = 0; i < 3; ++i) {
        const qreal r = 4.0 + i * 4.0;
        p.setPen(QPen(
            i < bars ? QColor(0x33, 0x33, 0x33) : QColor(0xcc, 0xcc, 0xcc), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(base.x() - r, base.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    // The dot is dark as soon as one arc is, so only `bars` 0 leaves the whole fan light.
    p.setBrush(bars > 0 ? QColor(0x33, 0x33, 0x33) : QColor(0xcc, 0xcc, 0xcc));
    p.drawEllipse(base, 1.6, 1.6);
    return img;
}

// A small padlock.
QImage padlock()
{
    QImage img = canvas(12, 16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.6));
    p.setBrush(Qt::NoBrush);
    // The upper half of an ellipse whose middle is at y 6. The two lines below carry its ends down
    // to y 8, into the body that starts at 7.5.
    p.drawArc(QRectF(2.5, 1.5, 7, 9), 0, 180 * 16);
    p.drawLine(QPointF(2.5, 6), QPointF(2.5, 8));
    p.drawLine(QPointF(9.5, 6), QPointF(9.5, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x55, 0x55, 0x55));
    p.drawRoundedRect(QRectF(1, 7.5, 10, 7.5), 1.5, 1.5);
    return img;
}

// The network rows' mark: a blue tick for the network in use, nothing but its room otherwise.
QImage itemChecked(bool on)
{
    QImage img = canvas(22, 22);
    // The empty image has the same size as the ticked one, so rows with and without the tick line
    // up.
    if (!on)
        return img;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    p.setPen(QPen(QColor(0x02, 0x5a, 0xbd), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QList<QPointF> {QPointF(5, 11), QPointF(9, 15.5), QPointF(17, 6.5)});
    return img;
}

// The wizard's waiting screen: the warning triangle drawn large over a faint circle.
QImage rebootWarning()
{
    QImage img = canvas(64, 64);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf4, 0xf4, 0xf4));
    p.drawEllipse(QRectF(2, 2, 60, 60));
    // Places the enlarged triangle. Its 28 by 26 points have their middle at (14, 13), so scaling
    // by 1.5 and moving by (11, 10.5) puts that middle at (32, 30), slightly above the circle's
    // centre.
    p.translate(32 - 14 * 1.5, 30 - 13 * 1.5);
    p.scale(1.5, 1.5);
    QImage triangle = warning();
    // warning() returns 56 by 52 pixels, so the target rectangle gives its size in points; drawn
    // at its own pixel size it would be twice as large.
    p.drawImage(QRectF(0, 0, 28, 26), triangle);
    return img;
}

// An open padlock for the USB drive's passcode row.
QImage unlockIcon()
{
    QImage img = canvas(22, 22);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    const QColor grey(0x66, 0x66, 0x66);
    p.setPen(QPen(grey, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(9, 2, 9, 10), 0, 180 * 16);
    // The right leg comes down at x 18, outside the body, which ends at 16, and the left end stops
    // at y 7 above it. This is what makes the lock look open.
    p.drawLine(QPointF(18, 7), QPointF(18, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(grey);
    p.drawRoundedRect(QRectF(3, 10, 13, 10), 2, 2);
    p.setBrush(Qt::white);
    // The keyhole, at the exact middle of the body.
    p.drawEllipse(QPointF(9.5, 15), 1.5, 1.5);
    return img;
}

void filterGlyph(QPainter &p)
{
    // A funnel outline in barGlyph()'s 24 points; the spout's slanted end runs from y 20 to 18.
    p.drawPolygon(QPolygonF(
        {QPointF(3, 5), QPointF(21, 5), QPointF(14, 13), QPointF(14, 20), QPointF(10, 18), QPointF(10, 13)}));
}

// A photo that has no thumbnail yet: a light grey tile with the photo glyph.
QImage thumbnailPlaceholder()
{
    return badge(80, QColor(0xd8, 0xd8, 0xd8), photoGlyph);
}

} // namespace

int main(int argc, char **argv)
{
    // Needed even without a window, because drawing text with QPainter relies on the fonts that
    // QGuiApplication sets up.
    QGuiApplication app(argc, argv);
    // The default path is relative, so without an argument the program has to be run from the
    // repository root.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources/images");
    // QImage::save() does not create folders. mkpath() makes the missing parents too and accepts a
    // folder that already exists.
    QDir().mkpath(dir);
    struct Doc
    {
        const char *name;
        QColor color;
        const char *label;
    };
    // An empty label makes document() draw text lines instead of the band, so "file_normal" can do
    // with an invalid QColor.
    const Doc docs[] = {
        {"file_pdf", QColor(0xd9, 0x3a, 0x2b), "PDF"},
        {"file_word", QColor(0x2b, 0x5c, 0xb8), "DOC"},
        {"file_excel", QColor(0x1f, 0x8a, 0x4c), "XLS"},
        {"file_ppt", QColor(0xd2, 0x6a, 0x2a), "PPT"},
        {"file_web", QColor(0x3a, 0x9a, 0xc9), "WWW"},
        {"file_normal", QColor(), ""},
    };
    // Tiles draw 64-point icons, list rows 33-point ones ("_small").
    const std::pair<int, const char *> sizes[] = {{64, ""}, {33, "_small"}};
    for (const auto &[side, suffix] : sizes) {
        const QString s = QString::fromLatin1(suffix);
        for (const Doc &d : docs)
            save(document(side, d.color, QString::fromLatin1(d.label)), dir, QString::fromLatin1(d.name) + s);
        save(folder(side), dir, QStringLiteral("file_folder") + s);
        save(badge(side, QColor(0xe8, 0x5d, 0x8a), musicGlyph), dir, QStringLiteral("file_music") + s);
        save(badge(side, QColor(0x7a, 0x5c, 0xc8), movieGlyph), dir, QStringLiteral("file_movie") + s);
        save(badge(side, QColor(0x3d, 0xa8, 0x6a), photoGlyph), dir, QStringLiteral("file_photo") + s);
    }
    save(checkMark(22, true), dir, QStringLiteral("file_check_on"));
    save(checkMark(22, false), dir, QStringLiteral("file_check_off"));
    // The same picture as "file_check_off", stored under a second name.
    save(checkMark(22, false), dir, QStringLiteral("icon_file_check_off"));
    save(detail(22), dir, QStringLiteral("file_detail"));

    // Adding a bar or tab image takes a function drawing on 24 points and an entry here; the name
    // becomes the file name. The glyphs in this table get barGlyph()'s default blue.
    const std::pair<const char *, void (*)(QPainter &)> tools[] = {{"tool_select", selectGlyph},
        {"tool_new_folder", newFolderGlyph}, {"tool_list", listGlyph}, {"tool_grid", gridGlyph},
        {"tool_sort", sortGlyph}, {"tool_refresh", refreshGlyph}, {"tool_cancel", cancelGlyph},
        {"tool_share", shareGlyph}, {"tool_copy", copyGlyph}, {"tool_trash", trashGlyph},
        {"tool_play", playGlyph}, {"tool_more", moreGlyph}, {"tab_settings", settingsGlyph},
        {"tab_home", homeGlyph}, {"tab_photo", tabPhotoGlyph}, {"tab_movie", tabMovieGlyph},
        {"tab_music", tabMusicGlyph}, {"tab_cameraroll", cameraRollGlyph}, {"tool_filter", filterGlyph}};
    for (const auto &[name, glyph] : tools)
        save(barGlyph(glyph), dir, QString::fromLatin1(name));
    save(barGlyph(subtitleGlyph), dir, QStringLiteral("tool_subtitle"));
    // Kept apart from the table above because these are drawn in white.
    const std::pair<const char *, void (*)(QPainter &)> controls[] = {{"player_play", playerPlayGlyph},
        {"player_pause", playerPauseGlyph}, {"player_fullscreen", playerFullScreenGlyph}};
    for (const auto &[name, glyph] : controls)
        save(barGlyph(glyph, Qt::white), dir, QString::fromLatin1(name));
    save(videoPlay(), dir, QStringLiteral("video_play"));
    save(videoRecorder(), dir, QStringLiteral("video_recorder"));
    save(videoThumbnail(), dir, QStringLiteral("video_thumbnail"));

    // The arguments are `sd` and `available`, so the "_none" images are the grey, struck-through
    // ones.
    save(storage(false, true), dir, QStringLiteral("storage_usb"));
    save(storage(false, false), dir, QStringLiteral("storage_usb_none"));
    save(storage(true, true), dir, QStringLiteral("storage_sd"));
    save(storage(true, false), dir, QStringLiteral("storage_sd_none"));
    save(wifi(), dir, QStringLiteral("setup_wifi"));
    save(warning(), dir, QStringLiteral("warning"));
    save(thumbnailPlaceholder(), dir, QStringLiteral("image_thumbnail"));
    save(photoPlaceholder(), dir, QStringLiteral("Placeholder_V7_Photo"));
    save(musicControl(musicPlayGlyph), dir, QStringLiteral("music_play"));
    save(musicControl(musicPauseGlyph), dir, QStringLiteral("music_pause"));
    save(musicControl(musicNextGlyph), dir, QStringLiteral("music_next"));
    save(musicControl(musicPrevGlyph), dir, QStringLiteral("music_prev"));
    save(musicControl(musicShuffleGlyph, true), dir, QStringLiteral("music_shuffle_on"));
    save(musicControl(musicShuffleGlyph, false), dir, QStringLiteral("music_shuffle_off"));
    // The lambda fixes the `one` argument, since musicControl() calls its glyph with the painter
    // alone. The final false gives the pale ink, the only difference from "music_repeat_all".
    save(musicControl([](QPainter &p) { musicRepeatGlyph(p, false); }, false), dir,
        QStringLiteral("music_repeat_none"));
    save(musicControl([](QPainter &p) { musicRepeatGlyph(p, false); }), dir,
        QStringLiteral("music_repeat_all"));
    save(musicControl([](QPainter &p) { musicRepeatGlyph(p, true); }), dir,
        QStringLiteral("music_repeat_one"));
    save(routeImage(), dir, QStringLiteral("music_route"));
    save(musicPlaceholder(120), dir, QStringLiteral("Placeholder_v7_Music"));
    // Same size, colour and glyph as "file_music_small", under another name.
    save(badge(33, QColor(0xe8, 0x5d, 0x8a), musicGlyph), dir, QStringLiteral("music_album_cover"));
    save(battery(3), dir, QStringLiteral("battery_full"));
    save(battery(2), dir, QStringLiteral("battery_half"));
    save(battery(1), dir, QStringLiteral("battery_low"));
    // The number is the count of dark arcs that wirelessSignal() draws.
    const std::pair<int, const char *> fans[] = {
        {3, "wireless_full"}, {2, "wireless_half"}, {1, "wireless_low"}, {0, "wireless_none"}};
    for (const auto &[bars, name] : fans)
        save(wirelessSignal(bars), dir, QString::fromLatin1(name));
    save(padlock(), dir, QStringLiteral("wireless_secured"));
    save(itemChecked(true), dir, QStringLiteral("item_checked_on"));
    save(itemChecked(false), dir, QStringLiteral("item_checked_off"));
    save(rebootWarning(), dir, QStringLiteral("reboot_warning"));
    save(unlockIcon(), dir, QStringLiteral("unlock"));
    return 0;
}
