#include "controls/shadow_effect.h"

#include <QCache>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace {

// One line of alpha values blurred in place by an exponential filter run forwards and then
// backwards, so that the weight of a pixel falls to 2/255 at `radius` pixels on each side.
void blurLine(float *values, int count, std::ptrdiff_t stride, float keep)
{
    const float take = 1 - keep;
    float running = values[0];
    for (int i = 0; i < count; ++i) {
        running = running * keep + values[i * stride] * take;
        values[i * stride] = running;
    }
    running = values[(count - 1) * stride];
    for (int i = count - 1; i >= 0; --i) {
        running = running * keep + values[i * stride] * take;
        values[i * stride] = running;
    }
}

// The shape's coverage, blurred. A wide blur is made at half the resolution and scaled back up
// smoothly, as Qt's own drop shadow does, which also makes it four times cheaper.
QImage makeShadowImage(QSizeF size, qreal cornerRadius, qreal blurRadius, const QColor &color,
                       qreal ratio)
{
    const qreal margin = std::max<qreal>(blurRadius, 0);
    const QSizeF logical(size.width() + 2 * margin, size.height() + 2 * margin);
    const QSize pixels(int(std::ceil(logical.width() * ratio)),
                       int(std::ceil(logical.height() * ratio)));
    qreal radius = margin * ratio;
    QSize blurred = pixels;
    if (radius >= 4 && pixels.width() >= 2 && pixels.height() >= 2) {
        blurred = QSize(pixels.width() / 2, pixels.height() / 2);
        radius /= 2;
    }

    QImage shape(blurred, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(blurred.width() / logical.width(), blurred.height() / logical.height());
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(margin, margin), size), cornerRadius, cornerRadius);
        painter.fillPath(path, Qt::black);
    }

    const int width = blurred.width();
    const int height = blurred.height();
    std::vector<float> alpha(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar *line = shape.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            alpha[std::size_t(y) * width + x] = line[x];
        }
    }
    if (radius > 0.5 && width > 1 && height > 1) {
        const float keep = float(std::pow(2.0 / 255.0, 1.0 / radius));
        for (int y = 0; y < height; ++y) {
            blurLine(alpha.data() + std::size_t(y) * width, width, 1, keep);
        }
        for (int x = 0; x < width; ++x) {
            blurLine(alpha.data() + x, height, width, keep);
        }
    }

    QImage image(blurred, QImage::Format_ARGB32_Premultiplied);
    const QRgb base = color.rgba();
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int coverage = std::clamp(
                int(std::lround(alpha[std::size_t(y) * width + x] * qAlpha(base) / 255.0f)), 0,
                255);
            line[x] = qPremultiply(qRgba(qRed(base), qGreen(base), qBlue(base), coverage));
        }
    }
    if (blurred != pixels) {
        image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

struct ShadowKey
{
    qint64 width, height, corner, blur; // in 1/64 of a pixel
    QRgb color;
    qint64 ratio;
    friend bool operator==(const ShadowKey &, const ShadowKey &) = default;
};

size_t qHash(const ShadowKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.width, key.height, key.corner, key.blur, key.color, key.ratio);
}

qint64 sixtyFourths(qreal value)
{
    return qint64(std::llround(value * 64));
}

// The soft shadow of a shape blurred `blurRadius` pixels wide, in `color`, as an image that is
// `blurRadius` larger than the shape on every side. The shape is a rectangle of `size` with
// corners of `cornerRadius` (a circle when that is half of a square's side). Made once for each
// size, radius, blur, colour and pixel ratio and kept for the next paint (widgets paint on the
// GUI thread only).
QImage shadowImage(QSizeF size, qreal cornerRadius, qreal blurRadius, const QColor &color,
                   qreal devicePixelRatio)
{
    // Kept images are weighed in kilobytes: a few dozen shapes of a few hundred pixels.
    static QCache<ShadowKey, QImage> kept(8 * 1024);
    const ShadowKey key{sixtyFourths(size.width()),
                        sixtyFourths(size.height()),
                        sixtyFourths(cornerRadius),
                        sixtyFourths(blurRadius),
                        color.rgba(),
                        sixtyFourths(devicePixelRatio)};
    if (const QImage *image = kept.object(key)) {
        return *image;
    }
    QImage image = makeShadowImage(size, cornerRadius, blurRadius, color, devicePixelRatio);
    kept.insert(key, new QImage(image), int(std::max<qsizetype>(1, image.sizeInBytes() / 1024)));
    return image;
}

} // namespace

ShadowEffect::ShadowEffect(QObject *parent)
    : QGraphicsEffect(parent)
{}

void ShadowEffect::setBlurRadius(qreal radius)
{
    radius = std::max<qreal>(0, radius);
    if (qFuzzyCompare(radius, m_blurRadius)) {
        return;
    }
    m_blurRadius = radius;
    updateBoundingRect();
}

void ShadowEffect::setOffset(QPointF offset)
{
    if (offset == m_offset) {
        return;
    }
    m_offset = offset;
    updateBoundingRect();
}

void ShadowEffect::setColor(const QColor &color)
{
    if (color == m_color) {
        return;
    }
    m_color = color;
    update();
}

void ShadowEffect::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_cornerRadius)) {
        return;
    }
    m_cornerRadius = radius;
    update();
}

void ShadowEffect::setShapeInset(const QMarginsF &inset)
{
    if (inset == m_shapeInset) {
        return;
    }
    m_shapeInset = inset;
    update();
}

QRectF ShadowEffect::boundingRectFor(const QRectF &rect) const
{
    const QRectF shadow = rect.marginsRemoved(m_shapeInset)
                              .translated(m_offset)
                              .adjusted(-m_blurRadius, -m_blurRadius, m_blurRadius, m_blurRadius);
    return rect.united(shadow);
}

void ShadowEffect::draw(QPainter *painter)
{
    const QRectF shape = sourceBoundingRect(Qt::LogicalCoordinates).marginsRemoved(m_shapeInset);
    if (m_color.alpha() > 0 && shape.isValid()) {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1;
        const QImage image =
            shadowImage(shape.size(), m_cornerRadius, m_blurRadius, m_color, ratio);
        painter->drawImage(shape.topLeft() + m_offset - QPointF(m_blurRadius, m_blurRadius), image);
    }
    drawSource(painter);
}
