#pragma once

#include <QWidget>

#include <functional>

class QColor;
class QPainter;
class QRectF;

// A small pictogram drawn by a painting function into its square; clicks go through it.
class PaintedIcon final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaintedIcon)

public:
    using Paint = std::function<void(QPainter &, const QRectF &)>;

    PaintedIcon(Paint paint, int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Paint m_paint;
};

// A rounded warning triangle in color with a white exclamation mark, filling box's width.
void paintWarningTriangle(QPainter &painter, const QRectF &box, const QColor &color);
// A twelve-pointed star burst in color, filling box's width.
void paintStarBurst(QPainter &painter, const QRectF &box, const QColor &color);
