#include "providers/image_embed.h"

#include "constants/colors.h"
#include "providers/embed_data.h"
#include "richtext/controller.h"
#include "ui/navigator.h"
#include "utils/raster_image.h"

#include <QCache>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>

Q_LOGGING_CATEGORY(lcImageEmbed, "tundro.image_embed")

namespace {

int g_decodeCount = 0;

DecodedImage decode(const QString &url)
{
    const qsizetype comma = url.lastIndexOf(QLatin1Char(','));
    const QString header = comma < 0 ? QString() : url.left(comma);
    if (!header.startsWith(QLatin1String("data:image/")) ||
        !header.endsWith(QLatin1String(";base64"))) {
        return {{}, QStringLiteral("only data:image/...;base64 URLs are shown")};
    }
    if (url.size() - comma - 1 > kMaxImageBase64Chars) {
        return {{}, QStringLiteral("the picture is too large")};
    }
    const auto bytes = QByteArray::fromBase64Encoding(url.mid(comma + 1).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) {
        return {{}, QStringLiteral("the picture's data is not base64")};
    }
    // Raster formats only, by the bytes' own signature: whatever the URL names, an SVG or any
    // other format that could read files or the network is refused.
    DecodedPicture decoded = decodeRasterImage(*bytes);
    return {std::move(decoded.image), std::move(decoded.error)};
}

// Decoded pictures by data URL, least recently used out first once their bytes (and their
// URLs') pass the limit.
struct ImageCache
{
    QCache<QString, DecodedImage> entries{kDefaultImageCacheBytes};
};

ImageCache &imageCache()
{
    static ImageCache cache;
    return cache;
}

qsizetype cacheCost(const QString &url, const DecodedImage &decoded)
{
    return qsizetype(decoded.image.sizeInBytes()) + url.size() * qsizetype(sizeof(QChar)) + 1;
}

// Draws one picture scaled to a height, keeping its proportions.
class ImageView final : public richtext::EmbedView
{
public:
    ImageView(QImage image, qreal height)
        : m_image(std::move(image))
        , m_height(height)
    {}

    QSizeF size() const override
    {
        const qreal width =
            m_image.height() > 0 ? m_height * m_image.width() / m_image.height() : 0;
        return {width, m_height + 8};
    }

    void paint(QPainter *painter, const QRectF &rect) const override
    {
        const QRectF target(rect.left(), rect.top() + 4, rect.width(), m_height);
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QSize pixels = (target.size() * ratio).toSize();
        if (m_scaled.size() != pixels) {
            m_scaled = m_image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        painter->drawImage(target, m_scaled);
    }

    Qt::CursorShape cursorShape() const override { return Qt::PointingHandCursor; }

    void tap(const richtext::EmbedContext &context) override
    {
        showEnlargedImage(context.widget, m_image);
    }

private:
    QImage m_image;
    qreal m_height;
    mutable QImage m_scaled;
};

} // namespace

DecodedImage imageFromDataUrl(const QString &url)
{
    QCache<QString, DecodedImage> &cache = imageCache().entries;
    if (const DecodedImage *found = cache.object(url)) {
        return *found;
    }
    ++g_decodeCount;
    const DecodedImage decoded = decode(url);
    // A picture larger than the whole cache is drawn, just not kept.
    cache.insert(url, new DecodedImage(decoded), cacheCost(url, decoded));
    return decoded;
}

void setImageCacheLimitForTesting(qint64 bytes)
{
    imageCache().entries.setMaxCost(qsizetype(std::max<qint64>(bytes, 0)));
}

qint64 imageCacheBytes()
{
    return imageCache().entries.totalCost();
}

int imageDecodeCount()
{
    return g_decodeCount;
}

QString ImageEmbedBuilder::key() const
{
    return kImageEmbed;
}

QString ImageEmbedBuilder::toPlainText(const richtext::Embed &) const
{
    return QStringLiteral("<image>");
}

std::shared_ptr<richtext::EmbedView>
ImageEmbedBuilder::build(const richtext::EmbedContext &context) const
{
    QString error;
    const auto data = ImageData::fromJsonText(context.embed.dataText(), &error);
    if (!data) {
        return errorView(context, error);
    }
    const DecodedImage decoded = imageFromDataUrl(data->url);
    if (decoded.image.isNull()) {
        return errorView(context, decoded.error);
    }
    const int fontSize = QFontInfo(context.font).pixelSize();
    if (fontSize <= 0) {
        return errorView(context, QStringLiteral("the surrounding style has no font size"));
    }
    return std::make_shared<ImageView>(decoded.image, 6.0 * fontSize);
}

ImagePicker systemImagePicker(QWidget *parent)
{
    QPointer<QWidget> owner(parent);
    return [owner]() -> QCoro::Task<std::optional<QString>> {
        const QString path = QFileDialog::getOpenFileName(
            owner, QStringLiteral("Choose a picture"), QString(),
            QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"));
        if (path.isEmpty()) {
            co_return std::nullopt;
        }
        co_return path;
    };
}

namespace {

// Logs why a chosen file was not inserted and gives the message that tells the user.
ImageInsertion refuse(const QString &reason, const QString &message)
{
    qCDebug(lcImageEmbed).noquote() << "Image embed failed: " + reason;
    return {false, message};
}

} // namespace

ImageInsertion insertImageFile(richtext::Controller *controller, const QString &path)
{
    if (!controller) {
        return {};
    }
    const QString name = QFileInfo(path).fileName();
    const QString quoted = QChar(0x201C) + name + QChar(0x201D);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return refuse(file.errorString(), quoted + QStringLiteral(" could not be read"));
    }
    if (file.size() > kMaxImageFileBytes) {
        return refuse(QStringLiteral("the file is larger than %1 bytes").arg(kMaxImageFileBytes),
                      quoted + QStringLiteral(" is too large to insert (more than %1 MB)")
                                   .arg(kMaxImageFileBytes / (1024 * 1024)));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return refuse(file.errorString(), quoted + QStringLiteral(" could not be read"));
    }
    // A document holds only pictures that its views can draw: a file that is no picture by its
    // own bytes (whatever its name says) is refused here, from its header alone, instead of
    // being drawn as an error in every view of the document.
    if (const std::optional<QString> problem = rasterImageProblem(bytes)) {
        return refuse(*problem, quoted + QStringLiteral(" is not a picture that can be shown"));
    }
    const qsizetype lastDot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype firstDot = name.indexOf(QLatin1Char('.'));
    ImageData data;
    const QString extension = lastDot < 0 ? name : name.mid(lastDot + 1);
    data.url = QStringLiteral("data:image/") + extension + QStringLiteral(";base64,") +
               QString::fromLatin1(bytes.toBase64());
    data.alt = firstDot < 0 ? name : name.left(firstDot);
    const int base = controller->selection().base;
    controller->replaceText(base, 0, richtext::Embed(kImageEmbed, data.toJsonText()),
                            richtext::Selection::collapsed(base + 1));
    return {true, {}};
}

QCoro::Task<QString> insertImageFromDevice(richtext::Controller *controller, ImagePicker picker)
{
    QPointer<richtext::Controller> target(controller);
    const std::optional<QString> path = co_await picker();
    if (!path || !target) {
        co_return QString();
    }
    co_return insertImageFile(target, *path).refusal;
}

// ---- enlarged view ----

void showEnlargedImage(QWidget *context, const QImage &image)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator || image.isNull()) {
        qCDebug(lcImageEmbed) << "no navigator to show the enlarged picture on";
        return;
    }
    DialogOptions options;
    options.barrierDismissible = true; // a tap outside closes it
    navigator->showDialog(new EnlargedImageView(image), options);
}

EnlargedImageView::EnlargedImageView(QImage image, QWidget *parent)
    : QWidget(parent)
    , m_image(std::move(image))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::OpenHandCursor);
}

QSize EnlargedImageView::sizeHint() const
{
    // 600 x 500 for the picture, a margin of 12, at least 16 from the window's edges.
    QSize size(600 + 24, 500 + 24);
    if (const QWidget *window = parentWidget() ? parentWidget()->window() : nullptr) {
        size = size.boundedTo(window->size() - QSize(32, 32));
    }
    return size;
}

void EnlargedImageView::setZoom(qreal zoom)
{
    m_zoom = std::clamp(zoom, 0.5, 4.0);
    update();
}

void EnlargedImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath panel;
    panel.addRoundedRect(rect(), 12, 12);
    painter.fillPath(panel, Colors::imagePanel);
    const QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
    painter.setClipRect(area);
    QSizeF fitted = m_image.size().scaled(area.size().toSize(), Qt::KeepAspectRatio);
    fitted *= m_zoom;
    const QRectF target(area.center() - QPointF(fitted.width(), fitted.height()) / 2 + m_pan,
                        fitted);
    painter.drawImage(target, m_image);
}

void EnlargedImageView::wheelEvent(QWheelEvent *event)
{
    setZoom(m_zoom * (event->angleDelta().y() > 0 ? 1.1 : 1 / 1.1));
    event->accept();
}

void EnlargedImageView::mousePressEvent(QMouseEvent *event)
{
    m_dragStart = event->position() - m_pan;
    event->accept();
}

void EnlargedImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        m_pan = event->position() - m_dragStart;
        update();
    }
    event->accept();
}
