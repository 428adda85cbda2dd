#include "controls/optimized_memory_image.h"

#include "utils/raster_image.h"

#include <QPainter>
#include <QWindow>

#include <cmath>

namespace {

bool usable(std::optional<double> v)
{
    return v && std::isfinite(*v) && *v > 0;
}

int roundHalfAway(double v)
{
    return static_cast<int>(std::lround(v));
}

} // namespace

DecodeSize imageDecodeSize(std::optional<double> width, std::optional<double> height,
                           std::optional<int> cacheWidth, double devicePixelRatio)
{
    const double r =
        (std::isfinite(devicePixelRatio) && devicePixelRatio > 0) ? devicePixelRatio : 1.0;
    DecodeSize size;
    if (cacheWidth) {
        size.width = *cacheWidth;
    } else if (usable(width)) {
        size.width = roundHalfAway(*width * r);
    }
    if (usable(height)) {
        size.height = roundHalfAway(*height * r);
    }
    return size;
}

QImage decodeImageBytes(const QByteArray &bytes, const DecodeSize &size)
{
    // Raster formats only, chosen from the bytes' own signature (never SVG).
    return decodeRasterImage(
               bytes,
               [&size](QSize own) {
                   if (!size.width && !size.height) {
                       return QSize();
                   }
                   // Never decode larger than the picture itself.
                   int w = size.width ? std::min(*size.width, own.width()) : 0;
                   int h = size.height ? std::min(*size.height, own.height()) : 0;
                   if (!size.width) {
                       w = std::max(1, roundHalfAway(double(own.width()) * h / own.height()));
                   }
                   if (!size.height) {
                       h = std::max(1, roundHalfAway(double(own.height()) * w / own.width()));
                   }
                   return w > 0 && h > 0 ? QSize(w, h) : QSize();
               })
        .image;
}

OptimizedMemoryImage::OptimizedMemoryImage(Fields fields, QWidget *parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    if (usable(m_fields.width)) {
        policy.setHorizontalPolicy(QSizePolicy::Fixed);
    }
    if (usable(m_fields.height)) {
        policy.setVerticalPolicy(QSizePolicy::Fixed);
    }
    setSizePolicy(policy);
}

double OptimizedMemoryImage::ratio() const
{
    if (const QWindow *w = window() ? window()->windowHandle() : nullptr) {
        return w->devicePixelRatio();
    }
    return devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
}

void OptimizedMemoryImage::decode()
{
    const double r = ratio();
    m_decodedAtRatio = r;
    m_image = decodeImageBytes(
        m_fields.bytes, imageDecodeSize(m_fields.width, m_fields.height, m_fields.cacheWidth, r));
    updateGeometry();
    update();
}

void OptimizedMemoryImage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_image.isNull() || m_decodedAtRatio != ratio()) {
        decode();
    }
}

QSize OptimizedMemoryImage::sizeHint() const
{
    const bool hasW = usable(m_fields.width);
    const bool hasH = usable(m_fields.height);
    if (hasW && hasH) {
        return {roundHalfAway(*m_fields.width), roundHalfAway(*m_fields.height)};
    }
    if (m_image.isNull()) {
        return {hasW ? roundHalfAway(*m_fields.width) : 0,
                hasH ? roundHalfAway(*m_fields.height) : 0};
    }
    const double r = m_decodedAtRatio > 0 ? m_decodedAtRatio : 1.0;
    const QSizeF own = QSizeF(m_image.size()) / r;
    if (hasW) {
        return {roundHalfAway(*m_fields.width),
                roundHalfAway(own.height() * *m_fields.width / own.width())};
    }
    if (hasH) {
        return {roundHalfAway(own.width() * *m_fields.height / own.height()),
                roundHalfAway(*m_fields.height)};
    }
    return own.toSize();
}

void OptimizedMemoryImage::paintEvent(QPaintEvent *)
{
    if (m_image.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform,
                          m_fields.filterQuality == Qt::SmoothTransformation);
    const QSizeF box = size();
    QSizeF target = m_image.size();
    switch (m_fields.fit) {
    case ImageFit::Contain:
        target.scale(box, Qt::KeepAspectRatio);
        break;
    case ImageFit::Cover:
        target.scale(box, Qt::KeepAspectRatioByExpanding);
        break;
    case ImageFit::Fill:
        target = box;
        break;
    }
    const QRectF where((box.width() - target.width()) / 2, (box.height() - target.height()) / 2,
                       target.width(), target.height());
    painter.setClipRect(rect());
    painter.drawImage(where, m_image);
}
