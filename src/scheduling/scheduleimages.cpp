/*
 * Paints the booking window's four icons into 16 x 16 transparent, antialiased images at run time.
 * scheduleImage checks the index, prepares the image and painter, and picks colours. drawPerson
 * and drawClock only draw on the painter they are given, in the coordinates of that fixed size.
 */
#include "scheduling/scheduleimages.h"

#include "scheduling/dayslots.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSize = 16;

// A round head, then the body in `body`: a trapezoid when `skirt`, else a rounded rectangle.
// Outlines use a darker shade of the body colour.
void drawPerson(QPainter& p, const QColor& body, bool skirt) {
    p.setPen(QPen(body.darker(160), 1));
    p.setBrush(QColor(0xf1, 0xc2, 0x9b));
    p.drawEllipse(QRectF(5, 1, 6, 6));
    p.setBrush(body);
    if (skirt) {
        QPainterPath dress;
        dress.moveTo(6, 8);
        dress.lineTo(10, 8);
        dress.lineTo(13, 15);
        dress.lineTo(3, 15);
        dress.closeSubpath();
        p.drawPath(dress);
    } else {
        p.drawRoundedRect(QRectF(4, 8, 8, 7), 2, 2);
    }
}

// A white face with a coloured rim and two hands from the centre (8, 8). When blocked, a
// rim-coloured diagonal stroke crosses the face.
void drawClock(QPainter& p, const QColor& rim, bool blocked) {
    p.setPen(QPen(rim, 1.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(Qt::black, 1.2));
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    p.drawLine(QPointF(8, 8), QPointF(11, 8));
    if (blocked) {
        p.setPen(QPen(rim, 2));
        p.drawLine(QPointF(3.5, 12.5), QPointF(12.5, 3.5));
    }
}

} // namespace

QImage scheduleImage(int index) {
    // An index outside the range returns a null image before any painting. An index inside the
    // range with no case of its own stays fully transparent.
    if (index < FemaleProfessional || index > MaleProfessional)
        return {};
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case FemaleProfessional:
        drawPerson(p, QColor(0xd0, 0x4a, 0x8c), true);
        break;
    case MaleProfessional:
        drawPerson(p, QColor(0x2f, 0x5f, 0xb3), false);
        break;
    case FreeClock:
        drawClock(p, QColor(0x2e, 0x8b, 0x3a), false);
        break;
    case BlockedClock:
        drawClock(p, QColor(0xc6, 0x28, 0x28), true);
        break;
    default:
        break;
    }
    return image;
}
