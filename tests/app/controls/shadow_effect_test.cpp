#include "controls/shadow_effect.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

struct ShadowCase
{
    const char *name;
    QSize widget;
    QMarginsF inset;
    qreal corner;
    qreal blur;
    QPointF offset;
    QColor color;
};

// A widget that paints an opaque rounded shape, as the app bar, the tiles and the options
// button do.
class Shape final : public QWidget
{
public:
    Shape(const ShadowCase &shape, QWidget *parent)
        : QWidget(parent)
        , m_case(shape)
    {
        resize(shape.widget);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).marginsRemoved(m_case.inset), m_case.corner,
                            m_case.corner);
        painter.fillPath(path, QColor(250, 250, 240));
    }

private:
    ShadowCase m_case;
};

// The shape with the given effect on a plain background, rendered the way a window paints it.
QImage rendered(const ShadowCase &shape, QGraphicsEffect *effect)
{
    QWidget background;
    background.resize(shape.widget + QSize(160, 160));
    background.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(90, 160, 220));
    background.setPalette(palette);
    auto *widget = new Shape(shape, &background);
    widget->move(80, 80);
    widget->setGraphicsEffect(effect);
    return background.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// The kept shadow looks like Qt's drop shadow of the same shape (which blurs the widget's own
// pixels on every paint), for the shapes the application gives it.
TEST(ShadowEffect, LooksLikeQtsDropShadowOfTheSameShape)
{
    QColor glow(255, 140, 0);
    glow.setAlphaF(0.4f);
    const ShadowCase cases[] = {
        {"bar", {600, 56}, {}, 0, 15, {0, 3}, QColor(0, 0, 0, 60)},
        {"tile", {220, 140}, {}, 13.75, 5, {0, 2}, QColor(0, 0, 0, 60)},
        {"hovered tile", {220, 140}, {}, 13.75, 40, {0, 2}, QColor(0, 0, 0, 60)},
        {"round button", {78, 78}, {11, 11, 11, 11}, 28, 12, {0, 0}, glow},
        {"dark, far", {100, 60}, {}, 6, 9, {7, 9}, QColor(20, 20, 20, 230)},
    };
    for (const ShadowCase &shape : cases) {
        auto *theirs = new QGraphicsDropShadowEffect;
        theirs->setBlurRadius(shape.blur);
        theirs->setOffset(shape.offset);
        theirs->setColor(shape.color);
        auto *ours = new ShadowEffect;
        ours->setBlurRadius(shape.blur);
        ours->setOffset(shape.offset);
        ours->setColor(shape.color);
        ours->setCornerRadius(shape.corner);
        ours->setShapeInset(shape.inset);
        const QImage expected = rendered(shape, theirs);
        const QImage actual = rendered(shape, ours);
        const QImage plain = rendered(shape, nullptr);
        // There is a shadow to compare: Qt's differs from no shadow at all.
        EXPECT_GT(largestDifference(expected, plain), 10) << shape.name;
        EXPECT_LE(largestDifference(expected, actual), 5) << shape.name;
    }
}

// The effect's bounds hold the whole blurred shadow, so that no paint leaves a stale rim.
TEST(ShadowEffect, BoundsHoldTheOffsetBlur)
{
    ShadowEffect effect;
    effect.setBlurRadius(10);
    effect.setOffset({0, 4});
    effect.setShapeInset({5, 5, 5, 5});
    EXPECT_EQ(effect.boundingRectFor(QRectF(0, 0, 100, 50)), QRectF(-5, -1, 110, 60));
}

} // namespace
