#include "controls/painted_icon.h"

#include "constants/colors.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

PaintedIcon::PaintedIcon(Paint paint, int size, QWidget *parent)
    : QWidget(parent)
    , m_paint(std::move(paint))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void PaintedIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_paint(painter, QRectF(rect()));
}

void paintWarningTriangle(QPainter &painter, const QRectF &box, const QColor &color)
{
    const qreal s = box.width();
    QPainterPath triangle;
    triangle.moveTo(box.left() + s * 0.5, box.top() + s * 0.08);
    triangle.lineTo(box.left() + s * 0.95, box.top() + s * 0.88);
    triangle.lineTo(box.left() + s * 0.05, box.top() + s * 0.88);
    triangle.closeSubpath();
    painter.setPen(QPen(color, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(color);
    painter.drawPath(triangle);
    painter.setPen(QPen(Colors::white, s * 0.1, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(box.left() + s * 0.5, box.top() + s * 0.36),
                     QPointF(box.left() + s * 0.5, box.top() + s * 0.6));
    painter.drawPoint(QPointF(box.left() + s * 0.5, box.top() + s * 0.74));
}

void paintStarBurst(QPainter &painter, const QRectF &box, const QColor &color)
{
    const QPointF centre = box.center();
    const qreal outer = box.width() / 2;
    const qreal inner = outer * 0.72;
    QPainterPath star;
    constexpr int points = 12;
    for (int i = 0; i < points * 2; ++i) {
        const qreal radius = i % 2 == 0 ? outer : inner;
        const qreal angle = std::numbers::pi * i / points - std::numbers::pi / 2;
        const QPointF p(centre.x() + radius * std::cos(angle),
                        centre.y() + radius * std::sin(angle));
        if (i == 0) {
            star.moveTo(p);
        } else {
            star.lineTo(p);
        }
    }
    star.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(star);
}
