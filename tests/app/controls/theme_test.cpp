#include "constants/colors.h"
#include "controls/see_through_scroll.h"
#include "controls/theme.h"
#include "ui_test_support.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

// A backdrop of one colour, painted by hand so that no style rule of its own reaches its children.
class Backdrop : public QWidget
{
public:
    explicit Backdrop(QColor color)
        : m_color(std::move(color))
    {
        resize(240, 140);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

bool draws(const QImage &shot, const QColor &color)
{
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (near(shot.pixelColor(x, y), color, 2)) {
                return true;
            }
        }
    }
    return false;
}

QColor pixelOf(QWidget *widget, QPoint at)
{
    QWidget *window = widget->window();
    return window->grab().toImage().pixelColor(widget->mapTo(window, at));
}

// Every tone draws its text in its colour, whether it is asked for before the label is shown or
// after (a label already drawn takes the rules again).
TEST(Theme, ToneDrawsTheTextInItsColour)
{
    const AppliedTheme theme;
    const struct
    {
        const char *name;
        Tone tone;
        QColor color;
    } rows[] = {
        {"error", Tone::Error, Colors::error},
        {"danger", Tone::Danger, Colors::danger},
        {"accent", Tone::Accent, Colors::accent},
        {"secondary", Tone::Secondary, Colors::secondary},
        {"muted", Tone::Muted, Colors::mutedText},
    };
    for (const auto &row : rows) {
        for (const bool afterShow : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (afterShow ? " after show" : " before show"));
            Backdrop page(Colors::white);
            auto *label = new QLabel(QStringLiteral("MW"), &page);
            QFont font = label->font();
            font.setPixelSize(40);
            font.setBold(true);
            label->setFont(font);
            if (!afterShow) {
                setTone(label, row.tone);
            }
            page.show();
            if (afterShow) {
                setTone(label, row.tone);
            }
            EXPECT_TRUE(draws(label->grab().toImage(), row.color));
        }
    }
}

// The surfaces over a red backdrop: a card is white with rounded corners (the backdrop shows in
// the corner), an outlined card has its grey outline, a veil darkens by a fifth and a see-through
// scroll area shows the backdrop through its page.
TEST(Theme, SurfacesDrawTheirFillCornersAndOutline)
{
    const AppliedTheme theme;
    const QColor red(Qt::red);
    {
        Backdrop page(red);
        auto *card = new QFrame(&page);
        card->setGeometry(20, 20, 200, 100);
        setSurface(card, Surface::Card);
        page.show();
        EXPECT_TRUE(near(pixelOf(card, QPoint(100, 50)), Colors::white));
        EXPECT_TRUE(near(pixelOf(card, QPoint(0, 0)), red));
        EXPECT_TRUE(near(pixelOf(card, QPoint(Radius::large, Radius::large)), Colors::white));
    }
    {
        Backdrop page(red);
        auto *card = new QFrame(&page);
        card->setGeometry(20, 20, 200, 100);
        page.show();
        setSurface(card, Surface::OutlinedCard);
        EXPECT_TRUE(near(pixelOf(card, QPoint(100, 0)), Colors::cardOutline));
        EXPECT_TRUE(near(pixelOf(card, QPoint(100, 50)), Colors::white));
    }
    {
        Backdrop page(Colors::white);
        auto *veil = new QWidget(&page);
        veil->setGeometry(page.rect());
        setSurface(veil, Surface::Veil);
        page.show();
        EXPECT_TRUE(near(pixelOf(veil, QPoint(50, 50)), QColor(204, 204, 204)));
    }
    {
        Backdrop page(red);
        auto *scroll = new QScrollArea(&page);
        scroll->setGeometry(page.rect());
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        setSeeThroughWidget(scroll, new QLabel(QStringLiteral("Page")));
        page.show();
        EXPECT_TRUE(near(pixelOf(scroll, QPoint(200, 120)), red));
    }
}

// A chip draws its text in its colour over a pale fill of it.
TEST(Theme, ChipIsTintedWithItsColour)
{
    const AppliedTheme theme;
    Backdrop page(Colors::white);
    auto *chip = new QLabel(QStringLiteral("MW Live"), &page);
    QFont font = chip->font();
    font.setPixelSize(30);
    font.setBold(true);
    chip->setFont(font);
    setChipLook(chip, Colors::success);
    page.show();
    chip->adjustSize();
    const QImage shot = chip->grab().toImage();
    EXPECT_TRUE(draws(shot, Colors::success));
    // The fill: the colour at 30 of 255 over white, seen at the chip's left padding.
    const auto blend = [](int c) {
        return (c * 30 + 255 * (255 - 30)) / 255;
    };
    const QColor pale(blend(Colors::success.red()), blend(Colors::success.green()),
                      blend(Colors::success.blue()));
    EXPECT_TRUE(near(pixelOf(chip, QPoint(3, chip->height() / 2)), pale, 3));
}

// A filled action draws its fill and its caption in their colours, keeps the fill while disabled
// (the primary fill greys its caption instead), rounds its corners, and each step of the padding
// scale is 2 pixels taller on each side than the one before.
TEST(Theme, ActionLookDrawsItsFillCaptionAndPadding)
{
    const AppliedTheme theme;
    const QColor red(Qt::red);
    const struct
    {
        const char *name;
        ActionFill fill;
        QColor background;
        QColor caption;
    } rows[] = {
        {"secondary", ActionFill::Secondary, Colors::secondary, Colors::white},
        {"accent", ActionFill::Accent, Colors::accent, Colors::white},
        {"primary", ActionFill::Primary, Colors::primary, Colors::secondary},
    };
    for (const auto &row : rows) {
        for (const bool enabled : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (enabled ? " enabled" : " disabled"));
            Backdrop page(red);
            auto *button = new QPushButton(QStringLiteral("MW"), &page);
            QFont font = button->font();
            font.setPixelSize(30);
            font.setBold(true);
            button->setFont(font);
            button->setEnabled(enabled);
            page.show();
            setActionLook(button, row.fill);
            button->adjustSize();
            EXPECT_TRUE(near(pixelOf(button, QPoint(button->width() / 2, 1)), row.background));
            EXPECT_TRUE(near(pixelOf(button, QPoint(0, 0)), red));
            const bool greyed = !enabled && row.fill == ActionFill::Primary;
            EXPECT_EQ(draws(button->grab().toImage(), row.caption), !greyed);
        }
    }
    int heights[3] = {};
    const ActionSize sizes[] = {ActionSize::Compact, ActionSize::Regular, ActionSize::Tall};
    for (int i = 0; i < 3; ++i) {
        QPushButton button(QStringLiteral("Retry"));
        setActionLook(&button, ActionFill::Secondary, sizes[i]);
        heights[i] = button.sizeHint().height();
    }
    EXPECT_EQ(heights[1] - heights[0], 4);
    EXPECT_EQ(heights[2] - heights[1], 4);
}

// A badge writes white over its fill; a round badge is a circle (the backdrop shows in its
// corner); a spinner over a fill draws its white chunk and no groove around it.
TEST(Theme, BadgesAndSpinnersDrawTheirFill)
{
    const AppliedTheme theme;
    const QColor red(Qt::red);
    for (const auto &[fill, color] : {std::pair{BadgeFill::Secondary, Colors::secondary},
                                      std::pair{BadgeFill::Accent, Colors::accent}}) {
        Backdrop page(red);
        auto *badge = new QLabel(QStringLiteral("MW"), &page);
        QFont font = badge->font();
        font.setPixelSize(30);
        font.setBold(true);
        badge->setFont(font);
        setBadgeLook(badge, fill);
        page.show();
        badge->adjustSize();
        EXPECT_TRUE(near(pixelOf(badge, QPoint(2, badge->height() / 2)), color));
        EXPECT_TRUE(draws(badge->grab().toImage(), Colors::white));
    }
    {
        Backdrop page(red);
        auto *badge = new QLabel(&page);
        badge->setFixedSize(40, 40);
        setRoundBadgeLook(badge, Colors::accent);
        page.show();
        EXPECT_TRUE(near(pixelOf(badge, QPoint(20, 20)), Colors::accent));
        EXPECT_TRUE(near(pixelOf(badge, QPoint(3, 3)), red));
    }
    {
        Backdrop page(red);
        auto *spinner = new QProgressBar(&page);
        spinner->setRange(0, 10);
        spinner->setValue(5);
        spinner->setTextVisible(false);
        spinner->setGeometry(20, 20, 160, 8);
        setSpinnerLook(spinner, SpinnerLook::OnFill);
        page.show();
        EXPECT_TRUE(near(pixelOf(spinner, QPoint(10, 4)), Colors::white));
        EXPECT_TRUE(near(pixelOf(spinner, QPoint(150, 4)), red));
    }
}

} // namespace
