/*
 * Checks the path from a wanted box to a shown picture in three steps. The decode size is tested
 * as a plain calculation, the decoding on a PNG made in memory, and the widget on both broken and
 * good bytes.
 */
#include "controls/optimized_memory_image.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Encodes a picture of one colour in memory, so the tests need no image file.
QByteArray pngOf(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(ImageDecodeSize, Table)
{
    // A width without a bound: the row that uses it expects no decode width, while its height of
    // 120 still counts.
    const double inf = std::numeric_limits<double>::infinity();
    struct Row
    {
        const char *name;
        std::optional<double> width;
        std::optional<double> height;
        std::optional<int> cacheWidth;
        double ratio;
        std::optional<int> w;
        std::optional<int> h;
    };
    // Box sizes are multiplied by the ratio: 80 at 2 gives 160, and 10.25 at 2 gives 20.5, rounded
    // to 21. A cache width is taken as it is, so 1600 stays 1600 while the height of 500 becomes
    // 1000. Zero and negative sizes give no value.
    const Row rows[] = {
        {"thumbnail at ratio 2", 80, 80, {}, 2, 160, 160},
        {"cache width keeps the height", {}, 500, 1600, 2, 1600, 1000},
        {"cache width wins over width", 300, {}, 600, 2, 600, {}},
        {"infinite width", inf, 120, {}, 1, {}, 120},
        {"nothing usable", 0, -5, {}, 1, {}, {}},
        {"halves away from zero", 10.25, {}, {}, 2, 21, {}},
        {"no ratio counts as 1", 50, 40, {}, 0, 50, 40},
    };
    for (const Row &row : rows) {
        const DecodeSize size = imageDecodeSize(row.width, row.height, row.cacheWidth, row.ratio);
        EXPECT_EQ(size.width, row.w) << row.name;
        EXPECT_EQ(size.height, row.h) << row.name;
    }
}

TEST(DecodeImageBytes, NeverLargerThanThePictureAndKeepsProportions)
{
    const QByteArray bytes = pngOf(400, 200);
    // Two given sides are met exactly, even off the picture's 2:1 shape, but not beyond its own
    // 400x200. One side alone sets the other: width 100 gives height 50.
    EXPECT_EQ(decodeImageBytes(bytes, {160, 160}).size(), QSize(160, 160));
    EXPECT_EQ(decodeImageBytes(bytes, {1600, 1000}).size(), QSize(400, 200));
    EXPECT_EQ(decodeImageBytes(bytes, {100, std::nullopt}).size(), QSize(100, 50));
    EXPECT_EQ(decodeImageBytes(bytes, {std::nullopt, 50}).size(), QSize(100, 50));
    EXPECT_EQ(decodeImageBytes(bytes, {}).size(), QSize(400, 200));
}

TEST(OptimizedMemoryImage, UndecodableBytesLeaveTheBoxEmpty)
{
    EXPECT_TRUE(decodeImageBytes(QByteArray("not an image"), {80, 80}).isNull());
    OptimizedMemoryImage::Fields broken;
    // Starts like a PNG but holds no picture, so the image must stay null.
    broken.bytes = QByteArray("\x89PNG broken");
    broken.width = 80;
    broken.height = 80;
    OptimizedMemoryImage image(broken);
    image.show();
    EXPECT_TRUE(image.image().isNull());
    // The box comes from the two fields, so it keeps its room without a picture.
    EXPECT_EQ(image.sizeHint(), QSize(80, 80));

    OptimizedMemoryImage::Fields fields;
    fields.bytes = pngOf(400, 200);
    fields.width = 80;
    OptimizedMemoryImage good(fields);
    good.show();
    EXPECT_EQ(good.image().width(), 80);
    // Only the width was given; the height follows the picture: 80 * 200 / 400 = 40.
    EXPECT_EQ(good.sizeHint(), QSize(80, 40));
}

} // namespace
