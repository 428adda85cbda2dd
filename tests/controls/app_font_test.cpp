#include "ui_test_support.h"

#include "controls/app_font.h"
#include "large_screens/home/update_dialogs.h"

#include <QFontInfo>
#include <QLabel>

#include <gtest/gtest.h>

TEST(ResizedFont, GrowsTheSizeInTheUnitItWasSetIn)
{
    struct Case
    {
        const char *name;
        QFont font;
        double factor;
        double extraPixels;
        int pixels;    // the pixel size expected, or -1 when set in points
        double points; // the point size expected, or -1 when set in pixels
    };
    QFont points;
    points.setPointSizeF(12);
    const Case cases[] = {
        {"pixels scaled", appFont(15), 1.4, 0, 21, -1},
        {"pixels grown", appFont(15), 1, 1, 16, -1},
        {"pixels never below one", appFont(2), 0.1, 0, 1, -1},
        {"points scaled", points, 1.5, 0, -1, 18},
        {"points grown by four pixels", points, 1, 4, -1, 15},
    };
    for (const Case &c : cases) {
        const QFont resized = resizedFont(c.font, c.factor, c.extraPixels);
        EXPECT_EQ(resized.pixelSize(), c.pixels) << c.name;
        if (c.points > 0) {
            EXPECT_DOUBLE_EQ(resized.pointSizeF(), c.points) << c.name;
        }
        EXPECT_EQ(resized.family(), c.font.family()) << c.name;
    }
}

// The theme sets its fonts in pixels: the title of an update dialog stands out from its lines.
TEST(UpdateMessageDialog, TheTitleIsLargerThanItsLines)
{
    const AppliedTheme theme;
    UpdateMessageDialog dialog(QStringLiteral("Update Available"));
    QLabel *line = dialog.addText(QStringLiteral("A new version is ready."));
    dialog.ensurePolished();
    QLabel *title = nullptr;
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        label->ensurePolished();
        if (label->text() == dialog.title()) {
            title = label;
        }
    }
    ASSERT_NE(title, nullptr);
    const int titlePixels = QFontInfo(title->font()).pixelSize();
    const int linePixels = QFontInfo(line->font()).pixelSize();
    EXPECT_GE(titlePixels, linePixels * 13 / 10) << titlePixels << " against " << linePixels;
    EXPECT_TRUE(title->font().bold());
}
