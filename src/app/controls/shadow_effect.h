#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QMarginsF>
#include <QPointF>

// A drop shadow for a widget that paints a known shape: a rounded rectangle inset into the
// widget by `shapeInset`. Each paint draws the kept shadow image and then the widget straight
// onto the window. Qt's drop shadow effect renders the widget into a pixmap of its own and blurs
// that pixmap on every paint, which made the dashboard's first paint several times slower.
class ShadowEffect final : public QGraphicsEffect
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShadowEffect)

public:
    explicit ShadowEffect(QObject *parent = nullptr);

    qreal blurRadius() const { return m_blurRadius; }
    void setBlurRadius(qreal radius);
    QPointF offset() const { return m_offset; }
    void setOffset(QPointF offset);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    QMarginsF shapeInset() const { return m_shapeInset; }
    void setShapeInset(const QMarginsF &inset);

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    qreal m_blurRadius = 1;
    QPointF m_offset{8, 8};
    QColor m_color{63, 63, 63, 180};
    qreal m_cornerRadius = 0;
    QMarginsF m_shapeInset;
};
