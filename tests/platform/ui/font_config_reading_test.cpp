#include "ui/font_config_reading.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

// One process reads the font configuration once, so one test walks the whole life: awaited and
// finished before any start, started twice, a text measured while the thread may still be
// reading (a start-up that stops before its theme shows its message so), then awaited and
// finished twice. Nothing hangs or crashes, and Qt's texts use the configuration that was read.
TEST(FontConfigReading, TextsAreMeasuredBesideTheReadingAndAfterIt)
{
    FontConfigReading::await();
    FontConfigReading::finish();

    FontConfigReading::start();
    FontConfigReading::start();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    const int beside = QFontMetrics(font).height();

    FontConfigReading::await();
    FontConfigReading::await();
    FontConfigReading::finish();
    FontConfigReading::finish();

    EXPECT_GT(beside, 0);
    EXPECT_EQ(QFontMetrics(font).height(), beside);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("DejaVu Sans"));
}

} // namespace
