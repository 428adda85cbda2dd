// Pictures from documents and records are decoded only as raster formats chosen from their own
// bytes: an SVG (which can refer to files) is refused and reads nothing; and the cache of decoded
// document pictures stays within its bound, least recently drawn out first.

#include "controls/optimized_memory_image.h"
#include "providers/embed_data.h"
#include "providers/image_embed.h"
#include "richtext/controller.h"
#include "richtext/viewer.h"
#include "utils/raster_image.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

QString dataUrl(const QString &type, const QByteArray &bytes)
{
    return QStringLiteral("data:image/") + type + QStringLiteral(";base64,") +
           QString::fromLatin1(bytes.toBase64());
}

// Sees every opening or reading of one file (inotify), whoever does it.
class FileProbe
{
public:
    explicit FileProbe(const QString &path)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0) {
            m_watch =
                inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
        }
    }
    ~FileProbe()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    bool watching() const { return m_fd >= 0 && m_watch >= 0; }
    // Whether the file was opened or read since the last call.
    bool touched()
    {
        char buffer[4096];
        bool any = false;
        while (read(m_fd, buffer, sizeof buffer) > 0) {
            any = true;
        }
        return any;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
};

// An SVG that draws a picture from a file beside it.
QByteArray svgReferring(const QString &path)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                          "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"20\" height=\"20\">"
                          "<image xlink:href=\"%1\" x=\"0\" y=\"0\" "
                          "width=\"20\" height=\"20\"/></svg>")
        .arg(path)
        .toUtf8();
}

TEST(RasterImages, AnSvgThatRefersToAFileIsRefusedAndReadsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString probePath = dir.filePath(QStringLiteral("probe.png"));
    {
        QFile probe(probePath);
        ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
        probe.write(encoded(picture(20, 20), "PNG"));
    }
    const QByteArray svg = svgReferring(probePath);
    FileProbe probe(probePath);
    ASSERT_TRUE(probe.watching());
    probe.touched();

    // The probe sees a reader that follows the reference: a reader left to pick the format
    // from the content decodes the SVG and opens the file.
    {
        QByteArray bytes = svg;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader anyFormat(&buffer);
        QImage image;
        ASSERT_TRUE(anyFormat.read(&image));
        ASSERT_TRUE(probe.touched()) << "the probe must see the file being read";
    }
    probe.touched();

    // Declared as a PNG (or as what it is), inside a document or a record: refused, unread.
    for (const QString &type : {QStringLiteral("png"), QStringLiteral("svg+xml")}) {
        const QString url = dataUrl(type, svg);
        richtext::Viewer viewer;
        viewer.registerEmbedBuilder(std::make_shared<ImageEmbedBuilder>());
        richtext::Delta document;
        document.insert(
            richtext::Embed(kImageEmbed, ImageData{url, QStringLiteral("x")}.toJsonText()));
        document.insert(QStringLiteral("\n"));
        viewer.showDocument(document);
        const auto view = viewer.controller()->embedView(0);
        EXPECT_TRUE(dynamic_cast<richtext::ErrorEmbedView *>(view.get())) << type.toStdString();
        EXPECT_TRUE(imageFromDataUrl(url).image.isNull());
    }
    OptimizedMemoryImage::Fields fields;
    fields.bytes = svg;
    fields.width = 80;
    fields.height = 80;
    OptimizedMemoryImage shown(fields);
    shown.show();
    EXPECT_TRUE(shown.image().isNull());
    EXPECT_FALSE(probe.touched()) << "no picture may read another file";
}

TEST(RasterImages, TheBytesSignatureChoosesTheFormat)
{
    const QImage image = picture(6, 4);
    // Qt writes no GIF: one pixel, as GIF89a.
    const QByteArray gif =
        QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
    struct Row
    {
        const char *name;
        QByteArray bytes;
        QSize decodedSize; // invalid: refused
    };
    const Row rows[] = {
        {"PNG", encoded(image, "PNG"), {6, 4}},
        {"JPEG", encoded(image, "JPEG"), {6, 4}},
        {"GIF", gif, {1, 1}},
        {"BMP", encoded(image, "BMP"), {6, 4}},
        {"WebP", encoded(image, "WEBP"), {6, 4}},
        {"SVG", svgReferring(QStringLiteral("/nonexistent.png")), {}},
        {"ICO", encoded(image, "ICO"), {}},
        {"text", QByteArray("GIF is not a picture"), {}},
        {"a PNG signature over nothing", QByteArray("\x89PNG\r\n\x1a\n", 8), {}},
        {"empty", QByteArray(), {}},
    };
    for (const Row &row : rows) {
        const DecodedPicture decoded = decodeRasterImage(row.bytes);
        if (row.decodedSize.isValid()) {
            EXPECT_EQ(decoded.image.size(), row.decodedSize)
                << row.name << ": " << decoded.error.toStdString();
        } else {
            EXPECT_TRUE(decoded.image.isNull()) << row.name;
            EXPECT_FALSE(decoded.error.isEmpty()) << row.name;
        }
    }
    // The URL's declared type does not matter: a JPEG declared as a PNG is drawn as the JPEG.
    EXPECT_FALSE(
        imageFromDataUrl(dataUrl(QStringLiteral("png"), encoded(image, "JPEG"))).image.isNull());
}

TEST(ImageCache, StaysWithinItsBoundLeastRecentlyDrawnOutFirst)
{
    // Pictures of 100 x 100 (40,000 bytes decoded); the cache holds two of them.
    const auto urlOf = [](int shade) {
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(QColor(shade, 0, 0));
        return dataUrl(QStringLiteral("png"), encoded(image, "PNG"));
    };
    const QString a = urlOf(10);
    const QString b = urlOf(20);
    const QString c = urlOf(30);
    const qint64 limit = 2 * (40000 + a.size() * 2 + 1) + 100;
    setImageCacheLimitForTesting(limit);

    const auto decodesOf = [](const QString &url) {
        const int before = imageDecodeCount();
        EXPECT_FALSE(imageFromDataUrl(url).image.isNull());
        return imageDecodeCount() - before;
    };
    EXPECT_EQ(decodesOf(a), 1);
    EXPECT_EQ(decodesOf(b), 1);
    EXPECT_EQ(decodesOf(a), 0) << "a is drawn again: now b is the least recent";
    EXPECT_EQ(decodesOf(c), 1);
    EXPECT_LE(imageCacheBytes(), limit);
    EXPECT_EQ(decodesOf(a), 0);
    EXPECT_EQ(decodesOf(c), 0);
    EXPECT_EQ(decodesOf(b), 1) << "b left the cache and is decoded again";
    EXPECT_LE(imageCacheBytes(), limit);

    // A picture larger than the whole cache is drawn but not kept.
    setImageCacheLimitForTesting(1000);
    EXPECT_EQ(decodesOf(a), 1);
    EXPECT_EQ(decodesOf(a), 1);
    EXPECT_LE(imageCacheBytes(), 1000);
    setImageCacheLimitForTesting(kDefaultImageCacheBytes);
}

} // namespace
