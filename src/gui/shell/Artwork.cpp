/*
 * Draws the window art with QPainter into pixmaps of the caller's size. The Butler figure's
 * coordinates are fractions of width and height, so it scales to any size. The title strip paints
 * every pixel with its gradient, while the Butler and button pixmaps are filled transparent first,
 * because a new QPixmap's contents are undefined.
 */
#include "gui/shell/Artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kestrix::gui {

QPixmap TitlePixmap(int width, int height, const QString& caption) {
    QPixmap pix(width, height);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, width, 0);
    bg.setColorAt(0, QColor(0x0b, 0x1f, 0x4d));
    bg.setColorAt(0.6, QColor(0x1f, 0x4f, 0x99));
    bg.setColorAt(1, QColor(0x9f, 0xb8, 0xdc));
    // The horizontal gradient covers the whole strip, so no transparent fill is needed first.
    p.fillRect(pix.rect(), bg);
    // A small kestrel-wing mark.
    QPainterPath wing;
    wing.moveTo(8, height - 7);
    wing.cubicTo(14, 4, 24, 4, 30, 9);
    // Both curves start and end at (8, height - 7), closing the wing shape, which stays within x 8
    // to 30.
    wing.cubicTo(22, 10, 16, 14, 8, height - 7);
    p.fillPath(wing, QColor(0xf2, 0xb1, 0x34));
    QFont font(QStringLiteral("Arial"));
    // Text height follows the strip: a 30-pixel strip gives 15-pixel text.
    font.setPixelSize(height / 2);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // The caption starts at x 38, clear of the wing mark, and is centred vertically.
    p.drawText(QRect(38, 0, width - 40, height), Qt::AlignVCenter | Qt::AlignLeft, caption);
    return pix;
}

QPixmap ButlerPixmap(int width, int height) {
    QPixmap pix(width, height);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width, h = height;
    // Body: a dark tail coat over a white shirt.
    QPainterPath coat;
    coat.moveTo(w * 0.18, h);
    coat.lineTo(w * 0.24, h * 0.52);
    coat.quadTo(w * 0.5, h * 0.44, w * 0.76, h * 0.52);
    coat.lineTo(w * 0.82, h);
    coat.closeSubpath();
    p.fillPath(coat, QColor(0x1b, 0x24, 0x3a));
    QPainterPath shirt;
    shirt.moveTo(w * 0.42, h);
    shirt.lineTo(w * 0.44, h * 0.53);
    shirt.lineTo(w * 0.56, h * 0.53);
    shirt.lineTo(w * 0.58, h);
    shirt.closeSubpath();
    p.fillPath(shirt, Qt::white);
    // Bow tie.
    QPainterPath bow;
    bow.moveTo(w * 0.5, h * 0.56);
    bow.lineTo(w * 0.40, h * 0.52);
    bow.lineTo(w * 0.40, h * 0.61);
    bow.closeSubpath();
    bow.moveTo(w * 0.5, h * 0.56);
    bow.lineTo(w * 0.60, h * 0.52);
    bow.lineTo(w * 0.60, h * 0.61);
    bow.closeSubpath();
    p.fillPath(bow, QColor(0xb0, 0x1c, 0x2e));
    // Head: a friendly robot.
    const QRectF head(w * 0.27, h * 0.10, w * 0.46, h * 0.36);
    p.setPen(QPen(QColor(0x55, 0x5f, 0x70), 1.5));
    p.setBrush(QColor(0xc9, 0xd2, 0xe0));
    p.drawRoundedRect(head, w * 0.08, w * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x4f, 0x99));
    // The eye radius is scaled by width on both axes, so the eyes stay round when width and height
    // differ.
    p.drawEllipse(QPointF(w * 0.41, h * 0.25), w * 0.05, w * 0.05);
    p.drawEllipse(QPointF(w * 0.59, h * 0.25), w * 0.05, w * 0.05);
    p.setPen(QPen(QColor(0x1b, 0x24, 0x3a), 2));
    p.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree: a start at 200° and a sweep of 140° draw the lower
    // arc of a smile.
    p.drawArc(QRectF(w * 0.40, h * 0.28, w * 0.20, h * 0.10), 200 * 16, 140 * 16);
    // Antenna and bowler hat brim.
    p.setPen(QPen(QColor(0x55, 0x5f, 0x70), 2));
    p.drawLine(QPointF(w * 0.5, h * 0.10), QPointF(w * 0.5, h * 0.03));
    p.setBrush(QColor(0xf2, 0xb1, 0x34));
    p.drawEllipse(QPointF(w * 0.5, h * 0.03), w * 0.035, w * 0.035);
    return pix;
}

QPixmap TitleButtonPixmap(int size, bool close) {
    QPixmap pix(size, size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    // The margin is a quarter of the size: a 16-pixel button gives m 4, so the strokes run from 4
    // to 12.
    const int m = size / 4;
    if (close) {
        p.drawLine(m, m, size - m, size - m);
        p.drawLine(size - m, m, m, size - m);
    } else {
        // The minimise face is a single bottom line at the same margin.
        p.drawLine(m, size - m, size - m, size - m);
    }
    return pix;
}

}  // namespace kestrix::gui
