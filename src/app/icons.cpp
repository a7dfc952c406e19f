/*
 * Draws every icon in code. Each icon is a lambda that paints into a square of `unit` pixels, and
 * make() scales that lambda onto a transparent image at each requested size, then gathers the
 * images into one QIcon so Qt can pick the closest size. The copy, save and print icons are drawn
 * on a 16-unit grid, and copy reuses sheet() for a ruled page. The filter, summary and chart icons
 * are drawn on a 32-unit grid. All six are rendered at 16 and 32 pixels. programPicture() paints
 * its fixed 150 by 168 image directly, without make().
 */
#include "icons.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace cribanel::icons {
namespace {

using Drawer = std::function<void(QPainter&)>;

// Draws `draw` (written for a `unit`-pixel square) at each of `sizes`.
QIcon make(const Drawer& draw, int unit, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (int size : sizes) {
        QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        // Antialiasing is on only when the image is larger than the unit square. A 16-unit icon is
        // aliased at 16 pixels and smoothed at 32. A 32-unit icon is aliased at both sizes.
        p.setRenderHint(QPainter::Antialiasing, size > unit);
        // The same factor applies to both axes. For unit 16 and size 32 the factor is 2.0, so
        // sheet's rectangle (1.5, 1.5, 8, 10) covers pixels 3 to 19 across and 3 to 23 down.
        p.scale(double(size) / unit, double(size) / unit);
        draw(p);
        // Painting is ended before the image is turned into a pixmap.
        p.end();
        icon.addPixmap(QPixmap::fromImage(img));
    }
    return icon;
}

// The rule lines start 3 units below the top, run every 2 units, stop 1 unit short of the bottom
// and are inset 2 units at each side. For (1.5, 1.5, 8, 10) the bottom is 11.5, so lines fall at
// 4.5, 6.5 and 8.5 only.
void sheet(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(QColor(70, 110, 190), 1));
    for (double y = r.top() + 3; y < r.bottom() - 1; y += 2)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

}  // namespace

QIcon copiar()
{
    return make([](QPainter& p) {
        sheet(p, QRectF(1.5, 1.5, 8, 10));
        // Drawn second, 5 units right and 3 down, so it covers part of the first sheet.
        sheet(p, QRectF(6.5, 4.5, 8, 10));
    }, 16, {16, 32});
}

QIcon guardar()
{
    return make([](QPainter& p) {
        p.setPen(QPen(QColor(20, 40, 90), 1));
        p.setBrush(QColor(40, 80, 170));
        // Half-unit coordinates put each 1-pixel outline on pixel centres at the 16-pixel size.
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);                    // label
        p.drawRect(QRectF(3.5, 1.5, 9, 6));
        p.setPen(QPen(QColor(150, 150, 150), 1));
        p.drawLine(QPointF(5, 3.5), QPointF(11, 3.5));
        p.drawLine(QPointF(5, 5.5), QPointF(11, 5.5));
        p.setPen(QPen(QColor(20, 40, 90), 1));  // shutter
        p.setBrush(QColor(200, 200, 210));
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        // fillRect ignores pen and brush; it cuts a slot in the shutter in the body's blue.
        p.fillRect(QRectF(9, 11, 1.5, 3), QColor(40, 80, 170));
    }, 16, {16, 32});
}

QIcon imprimir()
{
    return make([](QPainter& p) {
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);                    // paper in
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(170, 170, 175));        // body
        p.drawRect(QRectF(1.5, 6.5, 13, 6));
        p.fillRect(QRectF(11.5, 8, 2, 1.5), QColor(40, 180, 60));
        p.setBrush(Qt::white);                    // paper out
        p.drawRect(QRectF(4.5, 10.5, 7, 4.5));
        p.setPen(QPen(QColor(70, 110, 190), 1));
        p.drawLine(QPointF(6, 12.5), QPointF(10, 12.5));
    }, 16, {16, 32});
}

QIcon filtrar()
{
    return make([](QPainter& p) {
        QPainterPath funnel;
        // The funnel's top runs the full width. Its sides taper to a spout 6 units wide, from x 13
        // to 19, and the spout's bottom edge slants from y 24 up to 21.
        funnel.moveTo(3, 3);
        funnel.lineTo(29, 3);
        funnel.lineTo(19, 14);
        funnel.lineTo(19, 21);
        funnel.lineTo(13, 24);
        funnel.lineTo(13, 14);
        funnel.closeSubpath();
        QLinearGradient g(0, 3, 32, 20);
        g.setColorAt(0, QColor(250, 200, 60));
        g.setColorAt(1, QColor(220, 130, 20));
        p.setPen(QPen(QColor(120, 70, 10), 1.2));
        p.setBrush(g);
        p.drawPath(funnel);
        // At 16 pixels the painter's 0.5 scale halves this 9-pixel text too.
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(20, 50, 130));
        p.drawText(QRectF(0, 23, 32, 9), Qt::AlignCenter, QStringLiteral("SQL"));
    }, 32, {16, 32});
}

QIcon resumir()
{
    return make([](QPainter& p) {
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.drawLine(QPointF(3, 29), QPointF(29, 29));
        const int heights[] = {10, 18, 13, 22};
        const QColor colours[] = {QColor(70, 130, 200), QColor(60, 170, 90), QColor(230, 160, 40), QColor(200, 70, 70)};
        for (int i = 0; i < 4; ++i) {
            p.setBrush(colours[i]);
            // Bars stand on the baseline at y 29, one every 6 units. For i = 3 the bar starts at x
            // 23 and is 22 high, so its top is at y 7.
            p.drawRect(QRectF(5 + i * 6, 29 - heights[i], 4.5, heights[i]));
        }
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(30, 30, 30));
        // U+03A3, capital sigma, sits in the top-left corner above the bars.
        p.drawText(QRectF(2, 0, 14, 12), Qt::AlignLeft | Qt::AlignTop, QString(QChar(0x03A3)));
    }, 32, {16, 32});
}

QIcon graficas()
{
    return make([](QPainter& p) {
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.drawLine(QPointF(16, 3), QPointF(16, 29));
        const int widths[] = {4, 7, 10, 12, 9};
        // Five rows of bars, 4 high and 5 apart, at y 4, 9, 14, 19 and 24. The left bar grows
        // leftward from the axis at x 16, and the right bar is one unit shorter. For width 12 the
        // bars span 4 to 16 and 16 to 27.
        for (int i = 0; i < 5; ++i) {
            const double y = 4 + i * 5;
            p.setBrush(QColor(153, 27, 62));
            p.drawRect(QRectF(16 - widths[i], y, widths[i], 4));
            p.setBrush(QColor(146, 197, 222));
            p.drawRect(QRectF(16, y, widths[i] - 1, 4));
        }
    }, 32, {16, 32});
}

QImage programPicture()
{
    // A sieve ("criba") letting rows of a table fall through, over a soft sky.
    QImage img(150, 168, QImage::Format_ARGB32_Premultiplied);
    // The transparent fill keeps the area outside the rounded corners see-through.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, 168);
    sky.setColorAt(0, QColor(235, 245, 255));
    sky.setColorAt(1, QColor(180, 210, 240));
    p.setPen(QPen(QColor(60, 90, 140), 2));
    p.setBrush(sky);
    // The 1-pixel inset keeps the 2-pixel border inside the 150 by 168 image.
    p.drawRoundedRect(QRectF(1, 1, 148, 166), 12, 12);

    // The sieve: a wooden rim and a mesh.
    const QRectF rim(18, 18, 114, 40);
    p.setPen(QPen(QColor(110, 70, 30), 3));
    p.setBrush(QColor(205, 160, 100));
    p.drawEllipse(rim);
    // The mesh is inset 8 horizontally and 6 vertically, giving 98 by 28 at (26, 24).
    const QRectF mesh = rim.adjusted(8, 6, -8, -6);
    p.setBrush(QColor(245, 235, 215));
    p.setPen(QPen(QColor(110, 70, 30), 1.5));
    p.drawEllipse(mesh);
    QPainterPath clip;
    clip.addEllipse(mesh);
    p.save();
    // The clip keeps the grid lines inside the mesh ellipse. restore() then removes the clip, so
    // the grains and the table are drawn unclipped.
    p.setClipPath(clip);
    p.setPen(QPen(QColor(150, 120, 80), 1));
    for (double x = mesh.left(); x < mesh.right(); x += 6)
        p.drawLine(QPointF(x, mesh.top()), QPointF(x, mesh.bottom()));
    for (double y = mesh.top(); y < mesh.bottom(); y += 5)
        p.drawLine(QPointF(mesh.left(), y), QPointF(mesh.right(), y));
    p.restore();

    // Grains falling through.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 110, 190));
    // The grains lie between the sieve's bottom at y 58 and the table's top at y 106.
    const QPointF grains[] = {{58, 70}, {75, 66}, {92, 72}, {66, 82}, {84, 86}, {75, 96}};
    for (const QPointF& g : grains)
        p.drawEllipse(g, 3, 3);

    // The table the grains fall into.
    const QRectF table(25, 106, 100, 46);
    p.setPen(QPen(QColor(40, 60, 100), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(table);
    // A 10-pixel header band is drawn inside the table's border.
    p.fillRect(QRectF(table.left() + 1, table.top() + 1, table.width() - 2, 10), QColor(70, 120, 200));
    p.setPen(QPen(QColor(150, 170, 200), 1));
    // Row lines start 20 below the table's top and repeat every 9, at y 126, 135 and 144. The next
    // one, 153, would fall past the bottom at 152.
    for (double y = table.top() + 20; y < table.bottom(); y += 9)
        p.drawLine(QPointF(table.left(), y), QPointF(table.right(), y));
    // Column lines start under the header at x 58 and 91. The next one, 124, fails the test
    // against right minus 1, which is also 124, so the table shows three columns.
    for (double x = table.left() + 33; x < table.right() - 1; x += 33)
        p.drawLine(QPointF(x, table.top() + 11), QPointF(x, table.bottom()));
    p.end();
    return img;
}

}  // namespace cribanel::icons
