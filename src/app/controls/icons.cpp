/*
 * Draws the icons from lines and shapes and turns them into QIcons on request. paintIcon() picks
 * the drawing by kind and measures it in fractions of the given box, so one drawing serves many
 * sizes; stroke widths scale too but stop at 1.0 so that small icons keep visible lines. Shapes
 * that several kinds share, and some longer ones, sit in the helpers. These change pen and brush
 * without putting them back and rely on paintIcon() to save and restore the painter around them.
 * makeIcon() runs paintIcon() on a transparent pixmap of double resolution.
 */
#include "controls/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace {

// The battery body: a vertical outline with a terminal on top, and `bars` of 7 filled from
// the bottom.
void paintBattery(QPainter &painter, const QRectF &box, const QColor &color, int bars)
{
    // In a box of 100 by 100 the body spans x 30 to 70 and y 14 to 94, and the terminal spans y 6
    // to 14, so it stands directly on the body's top edge.
    const double w = box.width();
    const double h = box.height();
    const QRectF body(box.left() + w * 0.3, box.top() + h * 0.14, w * 0.4, h * 0.8);
    const QRectF terminal(box.left() + w * 0.42, box.top() + h * 0.06, w * 0.16, h * 0.08);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawRect(terminal);
    // The terminal needed a filled brush; the body is drawn without one so that it stays hollow
    // behind the bars.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, std::max(1.0, w * 0.07)));
    painter.drawRect(body);
    // With no bars only the outline is left, which is what the alert and charging icons draw their
    // own marks into.
    if (bars > 0) {
        // The inset equals the stroke of the outline at larger sizes. Half of that stroke lies
        // inside the body's edge, so a gap of half a stroke stays between outline and bars: 3.5 in
        // a box 100 wide.
        const double inset = w * 0.07;
        const QRectF inner = body.adjusted(inset, inset, -inset, -inset);
        // Counts above 7 are drawn as full. In a box of 100 by 100 the inner height is 80 - 2 * 7
        // = 66, so 3 bars fill about 28.3 of it.
        const double filled = inner.height() * std::min(bars, 7) / 7.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // y grows downwards, so the fill starts at the bottom less its height and ends at the
        // bottom.
        painter.drawRect(QRectF(inner.left(), inner.bottom() - filled, inner.width(), filled));
    }
}

// A stopwatch: a ring with a crown on top and one hand.
void paintTimer(QPainter &painter, const QRectF &box, const QColor &color)
{
    const double w = box.width();
    const double h = box.height();
    QPen pen(color, std::max(1.0, w * 0.09));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The centre lies below the middle of the box to make room for the crown: at size 100 the
    // ring's top is at 56 - 34 = 22 and the crown at 8.
    const QPointF centre(box.center().x(), box.top() + h * 0.56);
    const double radius = w * 0.34;
    painter.drawEllipse(centre, radius, radius);
    painter.drawLine(QPointF(centre.x() - w * 0.1, box.top() + h * 0.08),
                     QPointF(centre.x() + w * 0.1, box.top() + h * 0.08));
    painter.drawLine(centre, QPointF(centre.x(), centre.y() - radius * 0.6));
}

// An eye: the outline of the lids and the iris.
void paintEye(QPainter &painter, const QRectF &box, const QColor &color)
{
    const double w = box.width();
    const double h = box.height();
    const QPointF c = box.center();
    // A quadratic curve reaches only halfway to its control point. At size 100 the corners are at
    // y 50 and the upper control point at y 10, so the upper lid peaks at y 30; the lower lid
    // mirrors it at y 70.
    QPainterPath lids;
    lids.moveTo(box.left() + w * 0.06, c.y());
    lids.quadTo(c.x(), box.top() + h * 0.1, box.right() - w * 0.06, c.y());
    lids.quadTo(c.x(), box.bottom() - h * 0.1, box.left() + w * 0.06, c.y());
    painter.setPen(QPen(color, std::max(1.0, w * 0.08)));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(lids);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(c, w * 0.14, w * 0.14);
}

// A leaf of a wall calendar: the frame, its binding rings and a dark header band.
void paintCalendar(QPainter &painter, const QRectF &box, const QColor &color)
{
    const double w = box.width();
    const double h = box.height();
    const QRectF leaf(box.left() + w * 0.14, box.top() + h * 0.18, w * 0.72, h * 0.68);
    const double stroke = std::max(1.0, w * 0.08);
    painter.setPen(QPen(color, stroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(leaf, w * 0.06, w * 0.06);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The band covers the top of the frame from y 18 to 34 at size 100, and the two rings below
    // run from y 8 to 24, so they stick out above the leaf and merge with the band.
    painter.drawRect(QRectF(leaf.left(), leaf.top(), leaf.width(), h * 0.16));
    painter.drawRect(QRectF(box.left() + w * 0.3, box.top() + h * 0.08, w * 0.08, h * 0.16));
    painter.drawRect(QRectF(box.left() + w * 0.62, box.top() + h * 0.08, w * 0.08, h * 0.16));
    // A single filled square at the lower right stands for one marked day.
    painter.drawRect(QRectF(box.left() + w * 0.56, box.top() + h * 0.58, w * 0.16, h * 0.16));
}

// A clock face with its two hands at ten past ten.
void paintClock(QPainter &painter, const QRectF &box, const QColor &color)
{
    const double w = box.width();
    QPen pen(color, std::max(1.0, w * 0.08));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF centre = box.center();
    const double radius = w * 0.38;
    painter.drawEllipse(centre, radius, radius);
    // This hand points straight up. The next one goes right and, as y grows downwards, a little
    // below the centre, about where the hour hand stands at four o'clock.
    painter.drawLine(centre, centre + QPointF(0, -radius * 0.62));
    painter.drawLine(centre, centre + QPointF(radius * 0.5, radius * 0.3));
}

// The diagonal stroke of the "off" icons.
void paintStrike(QPainter &painter, const QRectF &box, const QColor &color)
{
    // Callers paint the icon first and this stroke afterwards, so that it lies on top. It runs
    // from 12 % to 88 % of the box in both directions and ignores the brush.
    QPen pen(color, std::max(1.0, box.width() * 0.09));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(box.left() + box.width() * 0.12, box.top() + box.height() * 0.12),
                     QPointF(box.right() - box.width() * 0.12, box.bottom() - box.height() * 0.12));
}

// Two overlapping sheets, the front one at the lower right; `sheets` of them.
void paintSheets(QPainter &painter, const QRectF &box, const QColor &color, int sheets)
{
    const double w = box.width();
    const double h = box.height();
    QPen pen(color, std::max(1.0, w * 0.08));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Each sheet lies this far to the right of and below the one behind it. With two sheets at
    // size 100 the back one starts at (16, 16) and the front one at (30, 30).
    const double step = w * 0.14;
    // Back sheets come first, and there are none when sheets is 1. Nothing is filled, so the front
    // sheet could not cover lines behind it; that is why a back sheet gets just its left and top
    // edges.
    for (int i = 0; i < sheets - 1; ++i) {
        // Only the part of a back sheet that the next sheet leaves uncovered.
        const QPointF o(box.left() + w * 0.16 + step * i, box.top() + h * 0.16 + step * i);
        painter.drawPolyline(
            QPolygonF{QPointF(o.x(), o.y() + h * 0.6), o, QPointF(o.x() + w * 0.5, o.y())});
    }
    const QRectF front(box.left() + w * 0.16 + step * (sheets - 1),
                       box.top() + h * 0.16 + step * (sheets - 1), w * 0.5, h * 0.6);
    painter.drawRoundedRect(front, w * 0.05, w * 0.05);
}

// A padlock: the body and its shackle; an open shackle is raised, its left leg free.
void paintLock(QPainter &painter, const QRectF &box, const QColor &color, bool open)
{
    const double w = box.width();
    const double h = box.height();
    const QRectF body(box.left() + w * 0.2, box.top() + h * 0.45, w * 0.6, h * 0.45);
    QPen pen(color, std::max(1.0, w * 0.09));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double left = box.left() + w * 0.32;
    const double right = box.left() + w * 0.68;
    const double radius = (right - left) / 2;
    // Opening the lock lifts the arch by 8 % of the height while the body stays where it is.
    const double archTop = box.top() + h * (open ? 0.02 : 0.1);
    QPainterPath shackle;
    // At size 100 the closed left leg starts on the body at y 45. The open one starts at 2 + 18 +
    // 10 = 30, which leaves it hanging 15 above the body; the right leg reaches the body in both
    // states.
    shackle.moveTo(left, open ? archTop + radius + h * 0.1 : body.top());
    shackle.lineTo(left, archTop + radius);
    // Angles count counterclockwise from three o'clock, so 180 is the left end of the arch, and
    // the sweep of -180 runs clockwise over the top to the right end.
    shackle.arcTo(QRectF(left, archTop, right - left, 2 * radius), 180, -180);
    shackle.lineTo(right, body.top());
    painter.drawPath(shackle);
    // The body is filled without an outline, after the shackle, so it covers the rounded ends of
    // the legs.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(body, w * 0.06, w * 0.06);
}

// A waste bin: the lid with its handle and the tapering body.
void paintBin(QPainter &painter, const QRectF &box, const QColor &color)
{
    const double w = box.width();
    const double h = box.height();
    QPen pen(color, std::max(1.0, w * 0.08));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(box.left() + w * 0.18, box.top() + h * 0.24),
                     QPointF(box.right() - w * 0.18, box.top() + h * 0.24));
    painter.drawLine(QPointF(box.left() + w * 0.4, box.top() + h * 0.14),
                     QPointF(box.right() - w * 0.4, box.top() + h * 0.14));
    // The outline is left open at the top, where the lid line closes it to the eye. At size 100
    // the sides narrow from x 26 and 74 at the top to x 31 and 69 at the foot.
    painter.drawPolyline(QPolygonF{QPointF(box.left() + w * 0.26, box.top() + h * 0.3),
                                   QPointF(box.left() + w * 0.31, box.bottom() - h * 0.12),
                                   QPointF(box.right() - w * 0.31, box.bottom() - h * 0.12),
                                   QPointF(box.right() - w * 0.26, box.top() + h * 0.3)});
}

// A rounded square outline, ticked when `ticked`.
void paintTickBox(QPainter &painter, const QRectF &square, const QColor &color, bool ticked)
{
    // Heights are measured by the width too, so the rectangle passed in must really be square or
    // the tick would sit off its place.
    const double w = square.width();
    QPen pen(color, std::max(1.0, w * 0.12));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(square, w * 0.12, w * 0.12);
    if (ticked) {
        painter.drawPolyline(QPolygonF{QPointF(square.left() + w * 0.22, square.top() + w * 0.52),
                                       QPointF(square.left() + w * 0.42, square.top() + w * 0.72),
                                       QPointF(square.left() + w * 0.78, square.top() + w * 0.3)});
    }
}

// The outline of a sheet whose top right corner is folded down by (foldX, foldY).
QPolygonF foldedSheet(const QRectF &sheet, qreal foldX, qreal foldY)
{
    // The five points run clockwise from the top left, and drawPolygon() closes the outline. The
    // fold shows as a slanted cut: on a sheet 56 wide with a fold of 16 by 16 it runs from (40, 0)
    // to (56, 16), counted from the sheet's corner.
    return QPolygonF{sheet.topLeft(), QPointF(sheet.right() - foldX, sheet.top()),
                     QPointF(sheet.right(), sheet.top() + foldY), sheet.bottomRight(),
                     sheet.bottomLeft()};
}

} // namespace

void paintIcon(QPainter &painter, IconKind kind, const QRectF &box, const QColor &color)
{
    // Undone by restore() after the switch, so the caller's pen, brush, font and hints survive.
    // Each case therefore leaves with break; a return inside the switch would skip restore() and
    // leave the painter changed.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = box.width();
    const double h = box.height();
    const QPointF c = box.center();
    // There is no default case: a kind without a case of its own would draw nothing.
    switch (kind) {
    case IconKind::PushPin: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPainterPath head;
        head.addRoundedRect(QRectF(c.x() - w * 0.22, box.top() + h * 0.08, w * 0.44, h * 0.42),
                            w * 0.08, w * 0.08);
        painter.drawPath(head);
        // The collar starts at 48 % of the height and the head ends at 50 %, so they overlap and
        // no gap shows between them.
        painter.drawRect(QRectF(c.x() - w * 0.32, box.top() + h * 0.48, w * 0.64, h * 0.1));
        painter.setPen(QPen(color, std::max(1.0, w * 0.1)));
        painter.drawLine(QPointF(c.x(), box.top() + h * 0.58), QPointF(c.x(), box.bottom()));
        break;
    }
    case IconKind::CheckCircle: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(box);
        // The tick has to stand out from a disc of any colour. lightness() runs from 0 to 255: a
        // grey of 192 gets a black tick, a grey of 128 a white one.
        QPen tick(color.lightness() > 160 ? QColor(Qt::black) : QColor(Qt::white),
                  std::max(1.0, w * 0.12));
        tick.setCapStyle(Qt::RoundCap);
        painter.setPen(tick);
        painter.drawPolyline(QPolygonF{QPointF(box.left() + w * 0.28, c.y()),
                                       QPointF(box.left() + w * 0.44, box.top() + h * 0.66),
                                       QPointF(box.left() + w * 0.74, box.top() + h * 0.36)});
        break;
    }
    case IconKind::Search: {
        QPen pen(color, std::max(1.0, w * 0.1));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF lens(box.left() + w * 0.15, box.top() + h * 0.15, w * 0.5, h * 0.5);
        painter.drawEllipse(lens);
        // The handle starts at the rim, not at the centre: at size 100 the lens has a radius of
        // 25, and an offset of 18 both ways is about 25.5 away from its centre.
        painter.drawLine(lens.center() + QPointF(w * 0.18, h * 0.18),
                         QPointF(box.right() - w * 0.12, box.bottom() - h * 0.12));
        break;
    }
    case IconKind::Clear: {
        QPen pen(color, std::max(1.0, w * 0.1));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // The cross fills the middle half of the box, with a quarter left free on each side.
        const QRectF x = box.adjusted(w * 0.25, h * 0.25, -w * 0.25, -h * 0.25);
        painter.drawLine(x.topLeft(), x.bottomRight());
        painter.drawLine(x.topRight(), x.bottomLeft());
        break;
    }
    case IconKind::BatteryFull:
        paintBattery(painter, box, color, 7);
        break;
    case IconKind::Battery6Bar:
        paintBattery(painter, box, color, 6);
        break;
    case IconKind::Battery5Bar:
        paintBattery(painter, box, color, 5);
        break;
    case IconKind::Battery3Bar:
        paintBattery(painter, box, color, 3);
        break;
    case IconKind::BatteryAlert: {
        // The empty outline leaves the inside free for the exclamation mark, which has the same
        // colour as bars would have.
        paintBattery(painter, box, color, 0);
        painter.setPen(QPen(color, std::max(1.0, w * 0.08)));
        painter.drawLine(QPointF(c.x(), box.top() + h * 0.32),
                         QPointF(c.x(), box.top() + h * 0.62));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(c.x(), box.top() + h * 0.76), w * 0.05, w * 0.05);
        break;
    }
    case IconKind::BatteryCharging: {
        paintBattery(painter, box, color, 0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The bolt is one outline of six points. The points at 58 % and 50 % of the height step
        // sideways and make the two notches. At size 100 it spans x 38 to 62, inside the battery
        // body's 30 to 70.
        painter.drawPolygon(QPolygonF{QPointF(c.x() + w * 0.04, box.top() + h * 0.26),
                                      QPointF(c.x() - w * 0.12, box.top() + h * 0.58),
                                      QPointF(c.x() - w * 0.01, box.top() + h * 0.58),
                                      QPointF(c.x() - w * 0.04, box.top() + h * 0.84),
                                      QPointF(c.x() + w * 0.12, box.top() + h * 0.5),
                                      QPointF(c.x() + w * 0.01, box.top() + h * 0.5)});
        break;
    }
    case IconKind::HourglassEmpty: {
        QPen pen(color, std::max(1.0, w * 0.08));
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // At size 100 the left side goes from (25, 10) down to (25, 24), in to the centre (50,
        // 50), out to (25, 76) and down to (25, 90). The right side mirrors it, and the caps reach
        // 5 further out.
        const double left = box.left() + w * 0.25;
        const double right = box.right() - w * 0.25;
        const double top = box.top() + h * 0.1;
        const double bottom = box.bottom() - h * 0.1;
        painter.drawLine(QPointF(left - w * 0.05, top), QPointF(right + w * 0.05, top));
        painter.drawLine(QPointF(left - w * 0.05, bottom), QPointF(right + w * 0.05, bottom));
        // Two bulbs meeting at the waist.
        painter.drawPolyline(QPolygonF{QPointF(left, top), QPointF(left, top + h * 0.14),
                                       QPointF(c.x(), c.y()), QPointF(left, bottom - h * 0.14),
                                       QPointF(left, bottom)});
        painter.drawPolyline(QPolygonF{QPointF(right, top), QPointF(right, top + h * 0.14),
                                       QPointF(c.x(), c.y()), QPointF(right, bottom - h * 0.14),
                                       QPointF(right, bottom)});
        break;
    }
    case IconKind::GridView: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const double cell = w * 0.34;
        const double gap = w * 0.12;
        // Centres the block of cells: two cells of 34 % and a gap of 12 % make 80 % of the width,
        // so 10 % stays free on each side. Cells are measured by the width in both directions and
        // stay square even if the box is not.
        const double start = box.left() + (w - 2 * cell - gap) / 2;
        const double top = box.top() + (h - 2 * cell - gap) / 2;
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 2; ++col) {
                painter.drawRoundedRect(
                    QRectF(start + col * (cell + gap), top + row * (cell + gap), cell, cell),
                    w * 0.04, w * 0.04);
            }
        }
        break;
    }
    case IconKind::ExpandMore:
    case IconKind::ExpandLess: {
        QPen pen(color, std::max(1.0, w * 0.1));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        // y grows downwards, so a positive dy puts the ends above the centre and the tip below it:
        // the arrow points down. A negative dy turns the same three points into an arrow pointing
        // up.
        const double dy = kind == IconKind::ExpandMore ? h * 0.12 : -h * 0.12;
        painter.drawPolyline(QPolygonF{QPointF(box.left() + w * 0.25, c.y() - dy),
                                       QPointF(c.x(), c.y() + dy),
                                       QPointF(box.right() - w * 0.25, c.y() - dy)});
        break;
    }
    case IconKind::Warning: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPainterPath triangle;
        triangle.moveTo(c.x(), box.top() + h * 0.08);
        triangle.lineTo(box.right() - w * 0.04, box.bottom() - h * 0.1);
        triangle.lineTo(box.left() + w * 0.04, box.bottom() - h * 0.1);
        triangle.closeSubpath();
        // The exclamation mark is cut out of the triangle.
        QPainterPath mark;
        mark.addRect(QRectF(c.x() - w * 0.05, box.top() + h * 0.38, w * 0.1, h * 0.26));
        mark.addEllipse(QPointF(c.x(), box.top() + h * 0.74), w * 0.06, w * 0.06);
        // Subtracting the path leaves real holes. The mark shows whatever lies under the icon and
        // needs no contrasting colour, unlike the tick of CheckCircle.
        painter.drawPath(triangle.subtracted(mark));
        break;
    }
    case IconKind::Timer:
        paintTimer(painter, box, color);
        break;
    case IconKind::TimerOff:
        paintTimer(painter, box, color);
        paintStrike(painter, box, color);
        break;
    case IconKind::Visibility:
        paintEye(painter, box, color);
        break;
    case IconKind::VisibilityOff:
        paintEye(painter, box, color);
        paintStrike(painter, box, color);
        break;
    case IconKind::Copy:
        paintSheets(painter, box, color, 2);
        break;
    case IconKind::CopyAll:
        paintSheets(painter, box, color, 3);
        break;
    case IconKind::Key: {
        QPen pen(color, std::max(1.0, w * 0.1));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF bow(box.left() + w * 0.08, c.y() - h * 0.18, w * 0.36, h * 0.36);
        painter.drawEllipse(bow);
        const double y = c.y();
        // The shaft starts at the rim of the bow, because the bow is hollow and a line from its
        // centre would show inside it.
        painter.drawLine(QPointF(bow.right(), y), QPointF(box.right() - w * 0.08, y));
        painter.drawLine(QPointF(box.right() - w * 0.12, y),
                         QPointF(box.right() - w * 0.12, y + h * 0.18));
        painter.drawLine(QPointF(box.right() - w * 0.28, y),
                         QPointF(box.right() - w * 0.28, y + h * 0.14));
        break;
    }
    case IconKind::Lock:
        paintLock(painter, box, color, false);
        break;
    case IconKind::LockOpen:
        paintLock(painter, box, color, true);
        break;
    case IconKind::Sort: {
        QPen pen(color, std::max(1.0, w * 0.09));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const double left = box.left() + w * 0.16;
        for (int i = 0; i < 3; ++i) {
            // The lines lie at 30, 50 and 70 % of the height. They share their left end at 16 % of
            // the width, and their right ends step back from 84 to 64 to 44 %.
            const double y = box.top() + h * (0.3 + 0.2 * i);
            painter.drawLine(QPointF(left, y), QPointF(box.right() - w * (0.16 + 0.2 * i), y));
        }
        break;
    }
    case IconKind::Checklist: {
        QPen pen(color, std::max(1.0, w * 0.08));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        for (int i = 0; i < 2; ++i) {
            // Each tick and its text line are placed around the same y, at 34 % of the height for
            // the first row and 68 % for the second.
            const double y = box.top() + h * (0.34 + 0.34 * i);
            painter.drawPolyline(QPolygonF{QPointF(box.left() + w * 0.1, y),
                                           QPointF(box.left() + w * 0.2, y + h * 0.1),
                                           QPointF(box.left() + w * 0.38, y - h * 0.1)});
            painter.drawLine(QPointF(box.left() + w * 0.5, y), QPointF(box.right() - w * 0.1, y));
        }
        break;
    }
    case IconKind::SelectAll:
        // The height is given as a share of w as well, because paintTickBox() needs a square.
        paintTickBox(painter,
                     QRectF(box.left() + w * 0.3, box.top() + h * 0.12, w * 0.56, w * 0.56), color,
                     true);
        // The tick box's own stroke is 12 % of its 56 % width, about 6.7 % of w, so 7 % gives the
        // box behind it nearly the same line.
        painter.setPen(QPen(color, std::max(1.0, w * 0.07)));
        // Just the left and bottom edges of the second box are drawn, since it is meant to look
        // half covered by the ticked one.
        painter.drawPolyline(QPolygonF{QPointF(box.left() + w * 0.14, box.top() + h * 0.32),
                                       QPointF(box.left() + w * 0.14, box.bottom() - h * 0.14),
                                       QPointF(box.right() - w * 0.34, box.bottom() - h * 0.14)});
        break;
    case IconKind::Delete:
        paintBin(painter, box, color);
        break;
    case IconKind::DeleteForever: {
        paintBin(painter, box, color);
        QPen pen(color, std::max(1.0, w * 0.07));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // The cross spans x 40 to 60 and y 46 to 68 at size 100, so it stays clear of the bin's
        // sides, which are still 38 apart at the foot.
        const QRectF x(c.x() - w * 0.1, box.top() + h * 0.46, w * 0.2, h * 0.22);
        painter.drawLine(x.topLeft(), x.bottomRight());
        painter.drawLine(x.topRight(), x.bottomLeft());
        break;
    }
    case IconKind::MoreVert:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Steps of -1, 0 and 1 put the dots at 24, 50 and 76 % of the height, the middle one at
        // the centre of the box.
        for (int i = -1; i <= 1; ++i) {
            painter.drawEllipse(QPointF(c.x(), c.y() + i * h * 0.26), w * 0.08, w * 0.08);
        }
        break;
    case IconKind::SearchOff: {
        QPen pen(color, std::max(1.0, w * 0.09));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The lens and handle have the same geometry as in Search, with a slightly thinner stroke
        // to leave room for the slash.
        const QRectF lens(box.left() + w * 0.15, box.top() + h * 0.15, w * 0.5, h * 0.5);
        painter.drawEllipse(lens);
        painter.drawLine(lens.center() + QPointF(w * 0.18, h * 0.18),
                         QPointF(box.right() - w * 0.12, box.bottom() - h * 0.12));
        // The slash stays inside the lens: at size 100 its ends are about 18 from the centre of a
        // lens with a radius of 25, so it does not run into the handle.
        painter.drawLine(QPointF(lens.left() + w * 0.12, lens.top() + h * 0.12),
                         QPointF(lens.right() - w * 0.12, lens.bottom() - h * 0.12));
        break;
    }
    case IconKind::Restore: {
        QPen pen(color, std::max(1.0, w * 0.08));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // drawArc() counts in sixteenths of a degree, counterclockwise from three o'clock. The
        // negative span below runs clockwise from 200 degrees over the top and the right to -100,
        // which leaves a gap of 60 degrees at the lower left.
        const QRectF ring(box.left() + w * 0.22, box.top() + h * 0.16, w * 0.64, h * 0.64);
        // Most of a circle, open at the left, with the arrow head where it starts.
        painter.drawArc(ring, 200 * 16, -300 * 16);
        // The point of the ring at 200 degrees, where the arc starts: 0.94 and 0.34 are the cosine
        // and sine of 20 degrees. It lies left of the centre and slightly below it. Changing the
        // start angle means changing these factors as well.
        const QPointF start(ring.center().x() - ring.width() / 2 * 0.94,
                            ring.center().y() + ring.height() / 2 * 0.34);
        painter.drawPolyline(QPolygonF{start + QPointF(-w * 0.12, -h * 0.1), start,
                                       start + QPointF(w * 0.1, -h * 0.12)});
        // Two clock hands, one straight up and one to the lower right, drawn as a single line with
        // a bend at the centre.
        painter.drawPolyline(QPolygonF{QPointF(ring.center().x(), ring.top() + h * 0.16),
                                       ring.center(), ring.center() + QPointF(w * 0.12, h * 0.1)});
        break;
    }
    case IconKind::Refresh: {
        QPen pen(color, std::max(1.0, w * 0.09));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The span of 280 degrees runs counterclockwise from 60 over the top, the left and the
        // bottom to 340, so 80 degrees stay open at the right.
        const QRectF ring(box.left() + w * 0.2, box.top() + h * 0.2, w * 0.6, h * 0.6);
        // Open at the top right, the arrow head pointing along the ring where it ends.
        painter.drawArc(ring, 60 * 16, 280 * 16);
        // The point of the ring at 60 degrees, the angle passed first to drawArc(): cosine 0.5 and
        // sine 0.87, the latter subtracted because y grows downwards. It has to move along with
        // that angle.
        const QPointF end(ring.center().x() + ring.width() / 2 * 0.5,
                          ring.center().y() - ring.height() / 2 * 0.87);
        painter.drawPolyline(
            QPolygonF{end + QPointF(-w * 0.02, -h * 0.16), end, end + QPointF(w * 0.16, h * 0.02)});
        break;
    }
    case IconKind::Sweep: {
        QPen pen(color, std::max(1.0, w * 0.08));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        // The handle, then the head of the broom with its bristles.
        painter.drawLine(QPointF(box.right() - w * 0.14, box.top() + h * 0.1),
                         QPointF(c.x() + w * 0.04, c.y() - h * 0.04));
        // The pen stays on while the head is filled, so its round joins soften the corners.
        painter.setBrush(color);
        painter.drawPolygon(QPolygonF{QPointF(c.x() - w * 0.06, c.y() - h * 0.14),
                                      QPointF(c.x() + w * 0.14, c.y() + h * 0.06),
                                      QPointF(c.x() + w * 0.04, c.y() + h * 0.16),
                                      QPointF(c.x() - w * 0.16, c.y() - h * 0.04)});
        for (int i = 0; i < 3; ++i) {
            // Measured from the centre of the box in percent, the bristles start at (-12, 2), (-4,
            // 8) and (4, 14), along the lower left edge of the head. Each then runs 22 % to the
            // left and 22 % down.
            const QPointF from(c.x() - w * (0.12 - 0.08 * i), c.y() + h * (0.02 + 0.06 * i));
            painter.drawLine(from, from + QPointF(-w * 0.22, h * 0.22));
        }
        break;
    }
    case IconKind::Calendar:
        paintCalendar(painter, box, color);
        break;
    case IconKind::Clock:
        paintClock(painter, box, color);
        break;
    case IconKind::Comment: {
        // A rounded bubble with a tail at its lower left and three lines of text.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const QRectF bubble(box.left() + w * 0.1, box.top() + h * 0.12, w * 0.8, h * 0.6);
        painter.drawRoundedRect(bubble, w * 0.1, h * 0.1);
        // The tail starts 1 unit above the bubble's lower edge; the overlap keeps antialiasing
        // from leaving a thin seam between the two shapes.
        painter.drawPolygon(QPolygonF{QPointF(box.left() + w * 0.22, bubble.bottom() - 1),
                                      QPointF(box.left() + w * 0.22, box.top() + h * 0.9),
                                      QPointF(box.left() + w * 0.45, bubble.bottom() - 1)});
        // The text lies on a bubble filled with color, so it turns black or white by the same
        // limit of 160 as the tick of CheckCircle.
        QPen line(color.lightness() > 160 ? QColor(Qt::black) : QColor(Qt::white),
                  std::max(1.0, w * 0.07));
        painter.setPen(line);
        for (int i = 0; i < 3; ++i) {
            const double y = bubble.top() + bubble.height() * (0.28 + 0.22 * i);
            // The last line stops earlier, at 30 % of the width from the bubble's edge instead of
            // 14 %, like the end of a paragraph.
            painter.drawLine(QPointF(bubble.left() + w * 0.14, y),
                             QPointF(bubble.right() - w * (i == 2 ? 0.3 : 0.14), y));
        }
        break;
    }
    case IconKind::Image: {
        // A frame holding a sun and two hills.
        const double pen = std::max(1.0, w * 0.08);
        painter.setPen(QPen(color, pen));
        painter.setBrush(Qt::NoBrush);
        const QRectF frame(box.left() + w * 0.12, box.top() + h * 0.18, w * 0.76, h * 0.64);
        painter.drawRoundedRect(frame, w * 0.06, h * 0.06);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(frame.left() + w * 0.2, frame.top() + h * 0.18), w * 0.07,
                            h * 0.07);
        // The feet of the hills are set in by one stroke width so that they stay inside the
        // frame's line.
        painter.drawPolygon(QPolygonF{QPointF(frame.left() + pen, frame.bottom() - pen),
                                      QPointF(frame.left() + w * 0.28, frame.top() + h * 0.3),
                                      QPointF(frame.left() + w * 0.46, frame.bottom() - pen)});
        // This hill starts at 34 % of the width, before the first one ends at 46 %. Both have the
        // same colour, so they merge into one ridge with two peaks.
        painter.drawPolygon(QPolygonF{QPointF(frame.left() + w * 0.34, frame.bottom() - pen),
                                      QPointF(frame.left() + w * 0.54, frame.top() + h * 0.22),
                                      QPointF(frame.right() - pen, frame.bottom() - pen)});
        break;
    }
    case IconKind::Sparkles: {
        // Four-pointed stars: a large one at the lower left, a small one at the upper right.
        const auto star = [&](const QPointF &c, double r) {
            // The inner corners lie this far from the centre both across and down: about 9 for a
            // radius of 32. A smaller factor makes the rays thinner. Inside the lambda c is the
            // star's own centre and hides the box centre of that name.
            const double waist = r * 0.28;
            painter.drawPolygon(
                QPolygonF{QPointF(c.x(), c.y() - r), QPointF(c.x() + waist, c.y() - waist),
                          QPointF(c.x() + r, c.y()), QPointF(c.x() + waist, c.y() + waist),
                          QPointF(c.x(), c.y() + r), QPointF(c.x() - waist, c.y() + waist),
                          QPointF(c.x() - r, c.y()), QPointF(c.x() - waist, c.y() - waist)});
        };
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        star(QPointF(box.left() + w * 0.4, box.top() + h * 0.58), w * 0.32);
        star(QPointF(box.left() + w * 0.76, box.top() + h * 0.24), w * 0.16);
        break;
    }
    case IconKind::Quiz:
    case IconKind::EditDocument: {
        // A sheet with a folded corner; a question mark or a slanted pen on it.
        QPen pen(color, std::max(1.0, w * 0.08));
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF sheet(box.left() + w * 0.18, box.top() + h * 0.1, w * 0.56, h * 0.8);
        // The sheet is common to both kinds; the branch below adds what tells them apart.
        painter.drawPolygon(foldedSheet(sheet, w * 0.16, h * 0.16));
        if (kind == IconKind::Quiz) {
            QPainterPath mark;
            mark.moveTo(sheet.center().x() - w * 0.1, sheet.top() + h * 0.3);
            mark.cubicTo(sheet.center().x() - w * 0.1, sheet.top() + h * 0.16,
                         sheet.center().x() + w * 0.14, sheet.top() + h * 0.18,
                         sheet.center().x() + w * 0.08, sheet.top() + h * 0.36);
            mark.lineTo(sheet.center().x(), sheet.top() + h * 0.46);
            mark.lineTo(sheet.center().x(), sheet.top() + h * 0.52);
            painter.drawPath(mark);
            // A point comes out as a dot as wide as the pen, and round because of the round cap.
            painter.drawPoint(QPointF(sheet.center().x(), sheet.top() + h * 0.64));
        } else {
            for (int i = 0; i < 2; ++i) {
                const double y = sheet.top() + h * (0.28 + 0.14 * i);
                painter.drawLine(QPointF(sheet.left() + w * 0.1, y),
                                 QPointF(sheet.right() - w * 0.14, y));
            }
            // A thicker stroke than the sheet's, 12 % against 8 % of the width, makes the single
            // slanted line read as a pen.
            QPen nib(color, std::max(1.0, w * 0.12));
            nib.setCapStyle(Qt::RoundCap);
            painter.setPen(nib);
            painter.drawLine(QPointF(box.right() - w * 0.08, box.top() + h * 0.5),
                             QPointF(c.x() + w * 0.02, box.bottom() - h * 0.16));
        }
        break;
    }
    case IconKind::Help: {
        QPen pen(color, std::max(1.0, w * 0.09));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box.adjusted(w * 0.08, h * 0.08, -w * 0.08, -h * 0.08));
        QPainterPath mark;
        // The curve starts left of the centre, bulges up and over to the right, and the two lines
        // then lead back to the middle. The dot sits 24 % of the height below the centre, clear of
        // the stem that ends at 10 %.
        mark.moveTo(c.x() - w * 0.13, c.y() - h * 0.1);
        mark.cubicTo(c.x() - w * 0.13, c.y() - h * 0.3, c.x() + w * 0.17, c.y() - h * 0.28,
                     c.x() + w * 0.1, c.y() - h * 0.06);
        mark.lineTo(c.x(), c.y() + h * 0.06);
        mark.lineTo(c.x(), c.y() + h * 0.1);
        painter.drawPath(mark);
        painter.drawPoint(QPointF(c.x(), c.y() + h * 0.24));
        break;
    }
    case IconKind::Person: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(c.x(), box.top() + h * 0.32), w * 0.18, h * 0.18);
        QPainterPath shoulders;
        shoulders.moveTo(box.left() + w * 0.16, box.bottom() - h * 0.1);
        // Both control points sit at half height and pull the curve up, but it gets only three
        // quarters of the way: at size 100 it rises from y 90 to y 60. The head ends at y 50, so a
        // gap of 10 stays between them.
        shoulders.cubicTo(box.left() + w * 0.16, box.top() + h * 0.5, box.right() - w * 0.16,
                          box.top() + h * 0.5, box.right() - w * 0.16, box.bottom() - h * 0.1);
        shoulders.closeSubpath();
        painter.drawPath(shoulders);
        break;
    }
    case IconKind::Star: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            // Even steps give the five tips and odd steps the five inner corners, 44 % and 18 % of
            // the width away from the centre.
            const double radius = (i % 2 == 0 ? 0.44 : 0.18) * w;
            // Ten steps of 36 degrees make a full turn. Starting at -90 degrees puts the first tip
            // straight up, since y grows downwards.
            const double angle = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
        }
        painter.drawPolygon(star);
        break;
    }
    case IconKind::PlayArrow:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The triangle spans 30 to 80 % of the width, a little right of the middle, because its
        // weight lies at the flat left side.
        painter.drawPolygon(QPolygonF{QPointF(box.left() + w * 0.3, box.top() + h * 0.18),
                                      QPointF(box.right() - w * 0.2, c.y()),
                                      QPointF(box.left() + w * 0.3, box.bottom() - h * 0.18)});
        break;
    case IconKind::ErrorMark: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(box.adjusted(w * 0.08, h * 0.08, -w * 0.08, -h * 0.08));
        // Black or white against the disc by the same lightness limit as in CheckCircle.
        QPen mark(color.lightness() > 160 ? QColor(Qt::black) : QColor(Qt::white),
                  std::max(1.0, w * 0.11));
        mark.setCapStyle(Qt::RoundCap);
        painter.setPen(mark);
        painter.drawLine(QPointF(c.x(), box.top() + h * 0.27), QPointF(c.x(), c.y() + h * 0.06));
        painter.drawPoint(QPointF(c.x(), box.bottom() - h * 0.28));
        break;
    }
    case IconKind::Download: {
        QPen pen(color, std::max(1.0, w * 0.1));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(QPointF(c.x(), box.top() + h * 0.12),
                         QPointF(c.x(), box.top() + h * 0.62));
        // The tip lies at 64 % of the height, just below the shaft's end at 62 %, so the shaft
        // does not poke out under the arrow head.
        painter.drawPolyline(QPolygonF{QPointF(c.x() - w * 0.22, box.top() + h * 0.42),
                                       QPointF(c.x(), box.top() + h * 0.64),
                                       QPointF(c.x() + w * 0.22, box.top() + h * 0.42)});
        // The tray is left open at the top, where the arrow comes down into it: its tip at 64 %
        // stays above the floor at 88 %.
        painter.drawPolyline(QPolygonF{QPointF(box.left() + w * 0.16, box.top() + h * 0.7),
                                       QPointF(box.left() + w * 0.16, box.bottom() - h * 0.12),
                                       QPointF(box.right() - w * 0.16, box.bottom() - h * 0.12),
                                       QPointF(box.right() - w * 0.16, box.top() + h * 0.7)});
        break;
    }
    case IconKind::PdfDocument: {
        // A sheet with a folded corner and a band across its lower half holding "PDF".
        QPen pen(color, std::max(1.0, w * 0.08));
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF sheet(box.left() + w * 0.2, box.top() + h * 0.08, w * 0.6, h * 0.84);
        painter.drawPolygon(foldedSheet(sheet, w * 0.18, h * 0.18));
        // The band is wider than the sheet, 6 to 94 % of the box against 20 to 80 %, to give the
        // three letters room.
        const QRectF band(box.left() + w * 0.06, box.top() + h * 0.5, w * 0.88, h * 0.3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(band, w * 0.04, w * 0.04);
        QFont font = painter.font();
        // A pixel size must be above 0; without the lower limit a box less than 4 high would give
        // int(3 * 0.26) = 0.
        font.setPixelSize(std::max(1, int(h * 0.26)));
        font.setBold(true);
        painter.setFont(font);
        // The letters cut out of the band: they show what lies under the icon.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        // With DestinationOut only the pen's opacity counts: opaque black removes the band
        // completely and its colour does not appear. The target needs an alpha channel for this,
        // as the pixmap in makeIcon() has.
        painter.setPen(QPen(Qt::black));
        painter.drawText(band, Qt::AlignCenter, QStringLiteral("PDF"));
        // Back to normal painting, so that anything added after the letters draws instead of
        // erasing.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    }
    painter.restore();
}

// size counts logical pixels and must be positive, as a pixmap of size 0 cannot be painted on.
QIcon makeIcon(IconKind kind, const QColor &color, int size)
{
    QPixmap pixmap(size * 2, size * 2);
    // A size of 100 gives 200 by 200 real pixels. With the ratio of 2 the painter still works in
    // coordinates from 0 to 100, and the icon stays sharp on high-density screens.
    pixmap.setDevicePixelRatio(2);
    // A new pixmap has undefined content, so it must be filled before painting. The transparent
    // fill also leaves the surroundings of the drawing, and the cut-out letters of PdfDocument,
    // see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintIcon(painter, kind, QRectF(0, 0, size, size), color);
    // Ends painting before the pixmap is handed to the icon, as a pixmap should not be copied
    // while a painter is still active on it.
    painter.end();
    return QIcon(pixmap);
}
