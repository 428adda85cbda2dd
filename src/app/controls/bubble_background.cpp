#include "controls/bubble_background.h"

#include "constants/colors.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

bool isBounded(double v)
{
    return std::isfinite(v);
}

// Clamps like the layout expects: a value that is not a number counts as the upper limit
// (an undefined distance from the centre counts as the rim).
double clampTo(double v, double lo, double hi)
{
    if (std::isnan(v)) {
        return hi;
    }
    return std::min(std::max(v, lo), hi);
}

struct Ring
{
    int n = 0;
    double rx = 0;
    double ry = 0;
    double minD = 0;
    double maxD = 0;
    double angleOffset = 0;
    bool outer = false;
};

void addRing(QList<Bubble> &out, const Ring &ring, double w, double h)
{
    if (ring.n < 1) {
        return;
    }
    // The distance is always measured against the outer ring's radii; a zero radius counts as 1.
    double outerRx = 0.42 * w;
    double outerRy = 0.42 * h;
    if (outerRx == 0) {
        outerRx = 1;
    }
    if (outerRy == 0) {
        outerRy = 1;
    }
    for (int i = 0; i < ring.n; ++i) {
        const double theta = 2 * std::numbers::pi * i / ring.n + ring.angleOffset;
        const double x = w / 2 + ring.rx * std::cos(theta);
        const double y = h / 2 + ring.ry * std::sin(theta);
        const double dx = (x - w / 2) / outerRx;
        const double dy = (y - h / 2) / outerRy;
        const double d = clampTo(std::sqrt(dx * dx + dy * dy), 0, 1);
        const double v =
            clampTo(0.65 * (std::sin(1.2 * i) + 1) / 2 + 0.35 * (i % 2 == 1 ? 0.25 : 0.8), 0, 1);
        const double diameter = clampTo(
            (ring.minD + v * (ring.maxD - ring.minD)) * (1 + 0.25 * (1 - d)), ring.minD, ring.maxD);
        const double left = clampTo(x - diameter / 2, 0, std::max(0.0, w - diameter));
        const double top = clampTo(y - diameter / 2, 0, std::max(0.0, h - diameter));
        QColor color = Colors::extra;
        color.setAlpha(static_cast<int>(std::lround(255 * (0.2 + 0.18 * (1 - d)))));
        out.append(Bubble{QRectF(left, top, diameter, diameter), diameter, color, ring.outer});
    }
}

// The image each bubble is drawn into before it is put on the page: one for all backgrounds
// (they paint on the GUI thread only), grown to the largest bubble drawn, so that a page costs
// no memory of its own for its bubbles (fresh memory is slow to touch at start-up).
QImage &bubbleScratch()
{
    static QImage scratch;
    return scratch;
}

// The whole pixels a bubble covers: from the one its top left corner falls in.
QPoint bubbleOrigin(const QRectF &r)
{
    return {int(std::floor(r.left())), int(std::floor(r.top()))};
}

QSize bubblePixels(const QRectF &r)
{
    const QPoint origin = bubbleOrigin(r);
    return QSize(int(std::ceil(r.right())) - origin.x(), int(std::ceil(r.bottom())) - origin.y())
        .expandedTo(QSize(1, 1));
}

// Draws the bubble into the top left of the scratch image, which holds it already; gives the
// bubble's place on the page and its part of the scratch image.
std::pair<QPoint, QRect> drawBubble(const Bubble &bubble, QImage &sprite)
{
    // Drawn here rather than with QPainter::drawEllipse: the first antialiased fill of that size
    // starts Qt's painting threads, which costs more at start-up than the circles themselves.
    // Each pixel takes the colour with the share of it that the circle covers, smoothed over
    // one pixel at the rim.
    const QRectF &r = bubble.rect;
    const QPoint origin = bubbleOrigin(r);
    const QSize size = bubblePixels(r);
    Q_ASSERT(sprite.width() >= size.width() && sprite.height() >= size.height());
    const double cx = r.center().x() - origin.x();
    const double cy = r.center().y() - origin.y();
    const double radius = r.width() / 2;
    const QColor &c = bubble.color;
    const int red = c.red();
    const int green = c.green();
    const int blue = c.blue();
    const int alpha = c.alpha();
    // Pixels wholly inside or outside the rim need no root: only the ring of one pixel does.
    const QRgb inside = qPremultiply(qRgba(red, green, blue, alpha));
    const double innerSquared = radius >= 0.5 ? (radius - 0.5) * (radius - 0.5) : -1;
    const double outerSquared = (radius + 0.5) * (radius + 0.5);
    const auto pixel = [&](int x, double dy) -> QRgb {
        const double dx = x + 0.5 - cx;
        const double squared = dx * dx + dy * dy;
        if (squared <= innerSquared) {
            return inside;
        }
        if (squared >= outerSquared) {
            return 0;
        }
        const double cover = std::clamp(radius - std::sqrt(squared) + 0.5, 0.0, 1.0);
        return qPremultiply(qRgba(red, green, blue, int(std::lround(alpha * cover))));
    };
    const int width = size.width();
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(sprite.scanLine(y));
        std::fill(line, line + width, QRgb(0));
        const double dy = y + 0.5 - cy;
        const double dySquared = dy * dy;
        if (dySquared >= outerSquared) {
            continue;
        }
        // The row's pixels that may be touched, and within them those surely inside (a pixel
        // to spare on each side; the pixels between are worked out one by one).
        const double reach = std::sqrt(outerSquared - dySquared);
        const int from = std::max(0, int(std::floor(cx - reach - 0.5)) - 1);
        const int to = std::min(width - 1, int(std::ceil(cx + reach - 0.5)) + 1);
        int fillFrom = to + 1;
        int fillTo = to;
        if (dySquared < innerSquared) {
            const double within = std::sqrt(innerSquared - dySquared);
            fillFrom = std::max(from, int(std::ceil(cx - within - 0.5)) + 1);
            fillTo = std::min(to, int(std::floor(cx + within - 0.5)) - 1);
            if (fillTo < fillFrom) {
                fillFrom = to + 1;
                fillTo = to;
            }
        }
        for (int x = from; x < fillFrom; ++x) {
            line[x] = pixel(x, dy);
        }
        std::fill(line + fillFrom, line + fillTo + 1, inside);
        for (int x = fillTo + 1; x <= to; ++x) {
            line[x] = pixel(x, dy);
        }
    }
    return {origin, QRect(QPoint(0, 0), size)};
}

} // namespace

QList<Bubble> bubbleLayout(double width, double height, int count)
{
    const double s = (isBounded(width) && isBounded(height)) ? std::min(width, height) : 400.0;

    const int outerCount = std::max(1, static_cast<int>(std::lround(0.625 * count)));
    const int innerCount = outerCount >= count ? 0 : count - outerCount;

    Ring outer;
    outer.n = outerCount;
    outer.rx = 0.42 * width;
    outer.ry = 0.42 * height;
    outer.minD = std::max(10.0, 0.06 * s);
    outer.maxD = std::max(outer.minD + 6, 0.12 * s);
    outer.angleOffset = 0;
    outer.outer = true;

    Ring inner;
    inner.n = innerCount;
    inner.rx = 0.26 * width;
    inner.ry = 0.26 * height;
    inner.minD = std::max(12.0, 0.12 * s);
    inner.maxD = std::max(inner.minD + 8, 0.18 * s);
    inner.angleOffset = std::numbers::pi / std::max(innerCount, 1);

    QList<Bubble> bubbles;
    addRing(bubbles, outer, width, height);
    addRing(bubbles, inner, width, height);
    return bubbles;
}

BubbleBackground::BubbleBackground(QWidget *content, int count, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_count(count)
{
    // Every paint covers the whole area with the opaque `primary` colour: the window beneath
    // need not fill its background there first (a fill of the whole window at every start).
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content) {
        layout->addWidget(content);
    } else {
        // Without content the area is plain white.
        auto *blank = new QWidget(this);
        blank->setAutoFillBackground(true);
        QPalette pal = blank->palette();
        pal.setColor(QPalette::Window, Colors::white);
        blank->setPalette(pal);
        layout->addWidget(blank);
    }
}

QList<Bubble> BubbleBackground::bubbles() const
{
    return bubbleLayout(width(), height(), m_count);
}

void BubbleBackground::paintEvent(QPaintEvent *event)
{
    if (m_bubblesFor != size()) {
        m_bubbles = bubbles();
        m_bubblesFor = size();
    }
    QPainter painter(this);
    painter.fillRect(rect(), Colors::primary);
    // Only the bubbles in the part being painted: a caret or a button repainted over the
    // background draws one or none.
    const auto painted = [&event](const Bubble &bubble) {
        return event->region().intersects(bubble.rect.toAlignedRect());
    };
    // The scratch image is grown once, to the largest of them, before the first is drawn: each
    // growth is an image of fresh memory, slow to touch at start-up. It never shrinks.
    QImage &scratch = bubbleScratch();
    QSize largest = scratch.size();
    for (const Bubble &bubble : std::as_const(m_bubbles)) {
        if (painted(bubble)) {
            largest = largest.expandedTo(bubblePixels(bubble.rect));
        }
    }
    if (largest != scratch.size()) {
        scratch = QImage(largest, QImage::Format_ARGB32_Premultiplied);
    }
    for (const Bubble &bubble : std::as_const(m_bubbles)) {
        if (!painted(bubble)) {
            continue;
        }
        const auto [at, part] = drawBubble(bubble, scratch);
        painter.drawImage(at, scratch, part);
    }
}
