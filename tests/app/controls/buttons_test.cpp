#include "constants/colors.h"
#include "controls/custom_normal_button.h"
#include "controls/square_and_circle_buttons.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(CustomNormalButton, HoverSwapsColoursAndPressRunsTheAction)
{
    int pressed = 0;
    CustomNormalButton button(QStringLiteral("Save"), 20, [&pressed] { ++pressed; });
    button.show();
    auto *content = static_cast<CustomNormalButtonContent *>(button.button());
    EXPECT_EQ(button.fontSize(), 14);
    EXPECT_EQ(button.layout()->contentsMargins(), QMargins(38, 21, 38, 0));

    EXPECT_FALSE(content->isHovered());
    EXPECT_EQ(content->fillColor(), Colors::white);
    EXPECT_EQ(content->captionColor(), Colors::secondary);
    EXPECT_EQ(content->elevation(), 5);

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(content, &enter);
    EXPECT_TRUE(content->isHovered());
    EXPECT_EQ(content->fillColor(), Colors::accent);
    EXPECT_EQ(content->captionColor(), Colors::white);
    EXPECT_EQ(content->elevation(), 40);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(content, &leave);
    EXPECT_FALSE(content->isHovered());

    QTest::mouseClick(content, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
}

TEST(CustomNormalButton, WithoutActionIsDisabled)
{
    CustomNormalButton button(QStringLiteral("Later"), 2, {}, 18);
    EXPECT_FALSE(button.button()->isEnabled());
    EXPECT_EQ(button.fontSize(), 18);
}

TEST(CustomNormalButton, ACaptionWiderThanAFixedButtonIsScaledDownToFit)
{
    // As on the assignment set-up: 250 x 90 with its 38-pixel margins leaves 174 for the caption.
    for (const QString &label :
         {QStringLiteral("Import Objective (.docx)"), QStringLiteral("Save")}) {
        CustomNormalButton button(label, 10, [] {});
        button.setFixedSize(250, 90);
        button.show();
        auto *content = static_cast<CustomNormalButtonContent *>(button.button());
        const QFont drawn = content->drawnCaptionFont();
        EXPECT_LE(QFontMetricsF(drawn).horizontalAdvance(label), content->captionBox().width())
            << label.toStdString();
        // A caption that fits keeps the button's own size.
        if (label == QStringLiteral("Save")) {
            EXPECT_EQ(drawn.pixelSize(), 14);
        } else {
            EXPECT_LT(drawn.pixelSize(), 14);
        }
    }
}

TEST(SquareButtonLook, Table)
{
    struct Row
    {
        const char *name;
        bool current;
        bool answered;
        std::optional<QColor> border;
        std::optional<QColor> text;
        QColor expectBorder;
        double expectWidth;
        QColor expectCaption;
        bool pin;
        bool check;
    };
    const QColor grey(Qt::gray);
    const QColor navy(0, 0, 128);
    const Row rows[] = {
        {"current and answered", true, true, grey, navy, Colors::accent, 3, Colors::accent, true,
         true},
        {"plain defaults", false, false, {}, {}, Colors::black, 1.5, Colors::white, false, false},
        {"caller colours", false, true, grey, navy, grey, 1.5, navy, false, true},
        {"current only", true, false, {}, {}, Colors::accent, 3, Colors::accent, true, false},
    };
    for (const Row &row : rows) {
        const SquareButtonLook look =
            squareButtonLook(row.current, row.answered, row.border, row.text);
        EXPECT_EQ(look.border, row.expectBorder) << row.name;
        EXPECT_EQ(look.borderWidth, row.expectWidth) << row.name;
        EXPECT_EQ(look.caption, row.expectCaption) << row.name;
        EXPECT_EQ(look.pinBadge, row.pin) << row.name;
        EXPECT_EQ(look.checkBadge, row.check) << row.name;
    }
}

TEST(CustomSquareButton, BadgesAreDrawnOutsideTheButtonCorners)
{
    int pressed = 0;
    CustomSquareButton button({QColor(Qt::darkGreen),
                               QStringLiteral("3"),
                               [&pressed] { ++pressed; },
                               {},
                               {},
                               true,
                               true});
    button.resize(button.sizeHint());
    const QRectF inner = button.buttonRect();
    EXPECT_EQ(inner.left(), 4);
    EXPECT_EQ(inner.top(), 4);
    const QImage shot = button.grab().toImage();
    // The pin badge (accent) covers the corner room at the top left; the check badge (extra)
    // the room at the top right.
    auto hasColorNear = [&shot](QRect area, const QColor &color) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c(shot.pixel(x, y));
                if (std::abs(c.red() - color.red()) < 8 &&
                    std::abs(c.green() - color.green()) < 8 &&
                    std::abs(c.blue() - color.blue()) < 8) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(hasColorNear(QRect(0, 0, 4, 14), Colors::accent));
    EXPECT_TRUE(hasColorNear(QRect(button.width() - 14, 0, 14, 4), Colors::extra));

    // The badge room is not part of the button.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, button.height() - 2));
    EXPECT_EQ(pressed, 0);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
}

TEST(CircleButtons, Looks)
{
    const QColor red(Qt::red);
    const CircleLook coloured = circleButtonLook(red);
    EXPECT_EQ(coloured.fill, Colors::primary);
    EXPECT_EQ(coloured.border, red);
    EXPECT_EQ(coloured.caption, red);
    const CircleLook plain = circleButtonLook(std::nullopt);
    EXPECT_EQ(plain.border, Colors::black);
    EXPECT_EQ(plain.caption, Colors::white);

    const CircleLook selected = circleAnswerButtonLook(true);
    EXPECT_EQ(selected.fill, Colors::accent);
    EXPECT_EQ(selected.caption, Colors::white);
    EXPECT_EQ(selected.ripple, Colors::white);
    const CircleLook unselected = circleAnswerButtonLook(false);
    EXPECT_EQ(unselected.fill, Colors::white);
    EXPECT_EQ(unselected.caption, Colors::black);
    EXPECT_EQ(unselected.ripple, Colors::accent);
    EXPECT_EQ(unselected.border, Colors::black);
    EXPECT_EQ(unselected.borderWidth, 1);
}

TEST(CircleButtons, PressRunsTheAction)
{
    QString chosen;
    CircleAnswerButton answer(false, QStringLiteral("C"),
                              [&chosen] { chosen = QStringLiteral("C"); });
    answer.resize(answer.sizeHint());
    QTest::mouseClick(&answer, Qt::LeftButton);
    EXPECT_EQ(chosen, QStringLiteral("C"));
}

} // namespace
