#include "constants/colors.h"
#include "controls/bubble_background.h"

#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int countOuter(const QList<Bubble> &bubbles)
{
    return int(
        std::count_if(bubbles.begin(), bubbles.end(), [](const Bubble &b) { return b.outerRing; }));
}

TEST(BubbleLayout, WindowOf1000By750HasFourOuterAndThreeInnerBubbles)
{
    const QList<Bubble> bubbles = bubbleLayout(1000, 750, 7);
    ASSERT_EQ(bubbles.size(), 7);
    EXPECT_EQ(countOuter(bubbles), 4);
    // Drawing order: the outer ring first.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(bubbles[i].outerRing) << i;
    }

    // S = 750. Outer bubble 0 sits on the rim at angle 0: centre (920, 375), d = 1,
    // v = 0.65 * 0.5 + 0.35 * 0.8 = 0.605, D = 45 + 0.605 * 45 = 72.225, alpha round(51).
    const Bubble &first = bubbles[0];
    EXPECT_NEAR(first.diameter, 72.225, 1e-9);
    EXPECT_NEAR(first.rect.left(), 920 - 72.225 / 2, 1e-9);
    EXPECT_NEAR(first.rect.top(), 375 - 72.225 / 2, 1e-9);
    EXPECT_EQ(first.color.alpha(), 51);
    EXPECT_EQ(first.color.rgb(), Colors::extra.rgb());

    // Inner bubble 0 at angle pi/3: centre (630, 375 + 195 sin 60deg), nearer the centre, so
    // larger and more opaque; within the inner ring's 90..135.
    const Bubble &inner = bubbles[4];
    EXPECT_FALSE(inner.outerRing);
    const double y = 375 + 195 * std::sin(M_PI / 3);
    const double d = std::sqrt(std::pow(130.0 / 420, 2) + std::pow((y - 375) / 315, 2));
    const double expected = (90 + 0.605 * 45) * (1 + 0.25 * (1 - d));
    EXPECT_NEAR(inner.diameter, expected, 1e-9);
    EXPECT_NEAR(inner.rect.center().x(), 630, 1e-9);
    EXPECT_NEAR(inner.rect.center().y(), y, 1e-9);
    EXPECT_EQ(inner.color.alpha(), std::lround(255 * (0.2 + 0.18 * (1 - d))));

    for (const Bubble &b : bubbles) {
        const double minD = b.outerRing ? 45 : 90;
        const double maxD = b.outerRing ? 90 : 135;
        EXPECT_GE(b.diameter, minD);
        EXPECT_LE(b.diameter, maxD);
        // Every bubble lies inside the window.
        EXPECT_GE(b.rect.left(), 0);
        EXPECT_GE(b.rect.top(), 0);
        EXPECT_LE(b.rect.right(), 1000 + 1e-9);
        EXPECT_LE(b.rect.bottom(), 750 + 1e-9);
    }
}

TEST(BubbleLayout, UnboundedSizeTakesDiametersFromS400)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto &[w, h] :
         {std::pair{inf, inf}, std::pair{1000.0, inf}, std::pair{nan, 600.0}}) {
        const QList<Bubble> bubbles = bubbleLayout(w, h, 7);
        ASSERT_EQ(bubbles.size(), 7);
        EXPECT_EQ(countOuter(bubbles), 4);
        for (const Bubble &b : bubbles) {
            // S = 400: outer 24..48, inner 48..72.
            const double minD = b.outerRing ? 24 : 48;
            const double maxD = b.outerRing ? 48 : 72;
            EXPECT_TRUE(std::isfinite(b.diameter));
            EXPECT_GE(b.diameter, minD);
            EXPECT_LE(b.diameter, maxD);
        }
    }
    // With an undefined distance the first outer bubble counts as on the rim: 24 + 0.605 * 24.
    EXPECT_NEAR(bubbleLayout(inf, inf, 7)[0].diameter, 24 * 1.605, 1e-9);
}

TEST(BubbleLayout, RingCountsFollowTheBubbleCount)
{
    struct Row
    {
        int n;
        qsizetype total;
        int outer;
    };
    for (const Row &row : {Row{0, 1, 1}, Row{1, 1, 1}, Row{2, 2, 1}, Row{8, 8, 5}}) {
        const QList<Bubble> bubbles = bubbleLayout(800, 600, row.n);
        EXPECT_EQ(bubbles.size(), row.total) << row.n;
        EXPECT_EQ(countOuter(bubbles), row.outer) << row.n;
    }
}

TEST(BubbleLayout, TinyAreaKeepsBubblesInside)
{
    // A zero-sized area: radii of 0 count as 1, no division by zero, edges clamped to 0.
    for (const Bubble &b : bubbleLayout(0, 0, 7)) {
        EXPECT_TRUE(std::isfinite(b.diameter));
        EXPECT_EQ(b.rect.left(), 0);
        EXPECT_EQ(b.rect.top(), 0);
    }
}

TEST(BubbleBackground, ContentFillsTheBackground)
{
    auto *content = new QLabel(QStringLiteral("page"));
    BubbleBackground background(content);
    background.resize(1000, 750);
    background.show();
    EXPECT_EQ(background.count(), 7);
    EXPECT_EQ(content->parentWidget(), &background);
    EXPECT_EQ(content->geometry(), background.rect());
    EXPECT_EQ(background.bubbles().size(), 7);

    // The painted background is primary away from the bubbles.
    const QImage shot = background.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(500, 20)).rgb(), Colors::primary.rgb());
}

TEST(BubbleBackground, DrawsEachBubbleAsAnAntialiasedCircle)
{
    BubbleBackground background(new QWidget); // a page that draws nothing of its own
    background.resize(1000, 750);
    const QImage shot = background.grab().toImage().convertToFormat(QImage::Format_RGB32);

    // The same circles filled by QPainter, antialiased, over the same colour.
    QImage expected(shot.size(), QImage::Format_RGB32);
    expected.fill(Colors::primary);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (const Bubble &bubble : background.bubbles()) {
            painter.setBrush(bubble.color);
            painter.drawEllipse(bubble.rect);
        }
    }
    int rimPixels = 0;
    int maxDifference = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb a = shot.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            const int difference =
                std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b))});
            maxDifference = std::max(maxDifference, difference);
            rimPixels += difference > 2 ? 1 : 0;
        }
    }
    // Inside, outside and along the rims the colours agree to rounding (a rim drawn without
    // smoothing, or half a pixel off, differs by half the bubbles' tint there).
    EXPECT_LE(maxDifference, 3);
    EXPECT_LT(rimPixels, 50);
    for (const Bubble &bubble : background.bubbles()) {
        const QPoint centre = bubble.rect.center().toPoint();
        EXPECT_LE(std::abs(qBlue(shot.pixel(centre)) - qBlue(expected.pixel(centre))), 1);
        EXPECT_NE(shot.pixel(centre), QColor(Colors::primary).rgb());
    }
}

TEST(BubbleBackground, APartRepaintedAloneLooksAsInTheWholePage)
{
    // The bubbles share one image to be drawn through: a part painted after others (a caret, a
    // button over the background) must show what painting the whole page shows there.
    BubbleBackground small(new QWidget); // its bubbles are smaller than the big one's
    small.resize(300, 200);
    (void)small.grab();
    BubbleBackground background(new QWidget);
    background.resize(1000, 750);
    const QImage whole = background.grab().toImage().convertToFormat(QImage::Format_RGB32);
    (void)small.grab(); // the shared image now holds a small bubble
    for (const Bubble &bubble : background.bubbles()) {
        // Half of the bubble, cut through its centre, and a strip beside it that touches none.
        const QRect half = bubble.rect.toAlignedRect().adjusted(0, 0, 0, -int(bubble.diameter / 2));
        const QImage part = background.grab(half).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(part, whole.copy(half)) << bubble.rect.x() << "," << bubble.rect.y();
    }
    const QRect clear(0, 0, 1000, 4);
    EXPECT_EQ(background.grab(clear).toImage().convertToFormat(QImage::Format_RGB32),
              whole.copy(clear));
}

} // namespace
