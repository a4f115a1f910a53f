/*
 * Paints the program's icon with QPainter at six square sizes and gathers them into one QIcon, so
 * each place that shows it can take the size nearest its own. Every size draws the same shapes,
 * laid out in a 128-unit square and scaled to the pixmap.
 */
#include "app/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace lexavo::app {
namespace {

QPixmap Draw(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 32 the scale is 0.25, so the bubble's 82-unit width comes out as 20.5 pixels.
    p.scale(size / 128.0, size / 128.0);  // the SVG's view box
    const QColor blue(0x1f, 0x6f, 0xeb);
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawRoundedRect(QRectF(8, 14, 82, 72), 16, 16);
    p.drawPolygon(QPolygonF({QPointF(30, 84), QPointF(24, 110), QPointF(52, 86)}));
    // The brush is cleared so the rectangle added to the path below is only outlined in white, not
    // filled.
    p.setBrush(Qt::NoBrush);
    QPainterPath sound;  // 声
    sound.moveTo(28, 34);
    sound.lineTo(70, 34);
    sound.moveTo(49, 24);
    sound.lineTo(49, 44);
    sound.addRect(QRectF(32, 52, 34, 14));
    sound.moveTo(32, 66);
    sound.quadTo(30, 78, 24, 82);
    p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(sound);
    QPainterPath waves;
    waves.moveTo(100, 38);
    waves.quadTo(110, 50, 100, 62);
    waves.moveTo(110, 28);
    waves.quadTo(126, 50, 110, 72);
    p.setPen(QPen(blue, 7, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(waves);
    return pixmap;
}

}  // namespace

QIcon AppIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(Draw(size));
    return icon;
}

}  // namespace lexavo::app
