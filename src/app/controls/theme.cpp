#include "controls/theme.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/keyboard_focus.h"

#include "ui/font_config_reading.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

double luminance(const QColor &color)
{
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The tile buttons' look: background, caption and border while enabled, with the tiles' shape;
// the theme's disabled look while disabled.
void setTileButtonLook(QPushButton *button, const QColor &background, const QColor &caption,
                       const QString &border)
{
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: %3; border-radius: %6px;"
                       " padding: 8px 14px; }"
                       "QPushButton:disabled { background: %4; color: %5; border: none; }")
            .arg(background.name(), caption.name(), border, Colors::divider.name(),
                 Colors::disabledText.name(), QString::number(Radius::medium)));
}

const char *surfaceName(Surface surface)
{
    switch (surface) {
    case Surface::Transparent:
        return "transparent";
    case Surface::Card:
        return "card";
    case Surface::OutlinedCard:
        return "outlinedCard";
    case Surface::HeroCard:
        return "heroCard";
    case Surface::Veil:
        return "veil";
    case Surface::Notice:
        return "notice";
    case Surface::FramedPanel:
        return "framedPanel";
    }
    return "";
}

const char *toneName(Tone tone)
{
    switch (tone) {
    case Tone::Error:
        return "error";
    case Tone::Danger:
        return "danger";
    case Tone::Accent:
        return "accent";
    case Tone::Secondary:
        return "secondary";
    case Tone::Muted:
        return "muted";
    case Tone::OnFill:
        return "onFill";
    }
    return "";
}

const char *actionFillName(ActionFill fill)
{
    switch (fill) {
    case ActionFill::Secondary:
        return "secondary";
    case ActionFill::Accent:
        return "accent";
    case ActionFill::Primary:
        return "primary";
    }
    return "";
}

const char *actionSizeName(ActionSize size)
{
    switch (size) {
    case ActionSize::Compact:
        return "compact";
    case ActionSize::Regular:
        return "regular";
    case ActionSize::Tall:
        return "tall";
    }
    return "";
}

const char *badgeFillName(BadgeFill fill)
{
    switch (fill) {
    case BadgeFill::Secondary:
        return "secondary";
    case BadgeFill::Accent:
        return "accent";
    }
    return "";
}

const char *spinnerName(SpinnerLook look)
{
    switch (look) {
    case SpinnerLook::OnFill:
        return "onFill";
    case SpinnerLook::OnPage:
        return "onPage";
    case SpinnerLook::Filling:
        return "filling";
    }
    return "";
}

// Sets a property that the style rules match; a widget already drawn takes the rules again.
void setStyleProperty(QWidget *widget, const char *name, const char *value)
{
    widget->setProperty(name, QString::fromLatin1(value));
    if (widget->style() && widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

} // namespace

void applyTheme(QApplication &app)
{
    // "custom" is the application's family; it resolves to the face shipped with it.
    QFont::insertSubstitutions(appFontFamily(),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Noto Sans")});
    QFont font(appFontFamily());
    font.setPixelSize(14);
    app.setFont(font);

    // English is the only language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    QPalette palette = app.palette();
    // Light scheme: primary = secondary, on-primary = primary, secondary = accent,
    // surface = primary, on-surface = black, error = accent.
    palette.setColor(QPalette::Window, Colors::primary);
    palette.setColor(QPalette::WindowText, Colors::black);
    palette.setColor(QPalette::Base, Colors::white);
    palette.setColor(QPalette::AlternateBase, Colors::primary);
    palette.setColor(QPalette::Text, Colors::black);
    // Raised buttons take primary on secondary from the style sheet below. The palette's
    // button roles serve every other button (tool buttons, icons drawn in the button text
    // colour) on the primary surface, so their text and icons stay readable.
    palette.setColor(QPalette::Button, Colors::primary);
    palette.setColor(QPalette::ButtonText, Colors::black);
    palette.setColor(QPalette::Highlight, Colors::secondary);
    palette.setColor(QPalette::HighlightedText, Colors::primary);
    palette.setColor(QPalette::Link, Colors::secondary);
    palette.setColor(QPalette::ToolTipBase, Colors::primary);
    palette.setColor(QPalette::ToolTipText, Colors::black);
    palette.setColor(QPalette::PlaceholderText, Colors::secondary);
    // Disabled controls still look disabled.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, Colors::disabled);
    }
    app.setPalette(palette);
    app.setStyleSheet(themeStyleSheet());
    // The keyboard's focus ring and Enter on buttons are part of the look and feel.
    installKeyboardFocus(app);
    // The screens' texts are measured from here on: the font configuration that the host began
    // to read at its start is read by then.
    FontConfigReading::await();
}

namespace {

// The surfaces of setSurface.
QString surfaceRules()
{
    return QStringLiteral(
               "QWidget[surface=\"transparent\"] { background: transparent; border: none; }"
               "QWidget[surface=\"card\"] { background: %1; border-radius: %3px; }"
               "QWidget[surface=\"outlinedCard\"] { background: %1; border: 1px solid %2;"
               " border-radius: %3px; }"
               "QWidget[surface=\"heroCard\"] { background: %1; border-radius: %4px; }"
               "QWidget[surface=\"veil\"] { background: rgba(0, 0, 0, 51); }"
               "QWidget[surface=\"notice\"] { background: %5; border: 2px solid %6;"
               " border-radius: %3px; }"
               "QWidget[surface=\"framedPanel\"] { border: 2px solid %7; border-radius: %3px; }")
        .arg(Colors::white.name(), Colors::cardOutline.name(), QString::number(Radius::large),
             QString::number(Radius::hero), Colors::offlineFill.name(),
             Colors::offlineOutline.name(), Colors::secondary.name());
}

// The tones of setTone. Written for labels and buttons alike, after the buttons' own rules so
// that a text button in a tone takes it.
QString toneRules()
{
    QString rules;
    const std::pair<Tone, QColor> tones[] = {
        {Tone::Error, Colors::error},     {Tone::Danger, Colors::danger},
        {Tone::Accent, Colors::accent},   {Tone::Secondary, Colors::secondary},
        {Tone::Muted, Colors::mutedText}, {Tone::OnFill, Colors::white},
    };
    for (const auto &[tone, color] : tones) {
        rules += QStringLiteral("QLabel[tone=\"%1\"], QPushButton[tone=\"%1\"],"
                                " QToolButton[tone=\"%1\"] { color: %2; }")
                     .arg(QLatin1String(toneName(tone)), color.name());
    }
    return rules;
}

// The filled actions of setActionLook, after the buttons' own rules so that their fill holds
// under the pointer and while disabled.
QString actionRules()
{
    QString rules;
    const struct
    {
        ActionFill fill;
        QColor background;
        QColor caption;
    } fills[] = {
        {ActionFill::Secondary, Colors::secondary, Colors::white},
        {ActionFill::Accent, Colors::accent, Colors::white},
        {ActionFill::Primary, Colors::primary, Colors::secondary},
    };
    for (const auto &fill : fills) {
        rules += QStringLiteral("QPushButton[action=\"%1\"], QPushButton[action=\"%1\"]:hover,"
                                " QPushButton[action=\"%1\"]:disabled { background: %2; color: %3;"
                                " border: none; border-radius: %4px; }")
                     .arg(QLatin1String(actionFillName(fill.fill)), fill.background.name(),
                          fill.caption.name(), QString::number(Radius::medium));
    }
    rules += QStringLiteral("QPushButton[action=\"primary\"]:disabled { color: %1; }")
                 .arg(Colors::shadow.name(QColor::HexArgb));
    const std::pair<ActionSize, const char *> sizes[] = {
        {ActionSize::Compact, "6px 16px"},
        {ActionSize::Regular, "8px 24px"},
        {ActionSize::Tall, "10px 24px"},
    };
    for (const auto &[size, padding] : sizes) {
        rules += QStringLiteral("QPushButton[actionSize=\"%1\"] { padding: %2; }")
                     .arg(QLatin1String(actionSizeName(size)), QLatin1String(padding));
    }
    return rules;
}

// The badges of setBadgeLook and the spinners of setSpinnerLook.
QString badgeAndSpinnerRules()
{
    QString rules;
    const std::pair<BadgeFill, QColor> badges[] = {
        {BadgeFill::Secondary, Colors::secondary},
        {BadgeFill::Accent, Colors::accent},
    };
    for (const auto &[fill, color] : badges) {
        rules += QStringLiteral("QLabel[badge=\"%1\"] { background: %2; color: %3;"
                                " border-radius: %4px; padding: 2px 6px; }")
                     .arg(QLatin1String(badgeFillName(fill)), color.name(), Colors::white.name(),
                          QString::number(Radius::small));
    }
    const std::pair<SpinnerLook, QColor> spinners[] = {
        {SpinnerLook::OnFill, Colors::white},
        {SpinnerLook::OnPage, Colors::secondary},
    };
    for (const auto &[look, color] : spinners) {
        rules += QStringLiteral("QProgressBar[spinner=\"%1\"] { border: none;"
                                " background: transparent; }"
                                "QProgressBar[spinner=\"%1\"]::chunk { background: %2; }")
                     .arg(QLatin1String(spinnerName(look)), color.name());
    }
    rules += QStringLiteral("QProgressBar[spinner=\"%1\"] { border: none; border-radius: 3px;"
                            " background: rgba(255, 255, 255, 90); }"
                            "QProgressBar[spinner=\"%1\"]::chunk { background: %2;"
                            " border-radius: 3px; }")
                 .arg(QLatin1String(spinnerName(SpinnerLook::Filling)), Colors::white.name());
    return rules;
}

} // namespace

QString themeStyleSheet()
{
    const QString primary = Colors::primary.name();
    const QString secondary = Colors::secondary.name();
    const QString accent = Colors::accent.name();
    const QString small = QString::number(Radius::small);
    const QString large = QString::number(Radius::large);
    return QStringLiteral(
               // The focus ring of installKeyboardFocus is a button's one focus indication: the
               // style draws no focus rectangle of its own inside it, whatever the button's fill
               // and border (a widget's own sheet keeps this unless it names an outline).
               "QPushButton { outline: none; }"
               // Raised buttons: primary text on secondary. Text buttons (flat) stay bare.
               "QPushButton:!flat { background: %2; color: %1; border: none;"
               " border-radius: %8px; padding: 6px 16px; }"
               "QPushButton:!flat:hover { background: %4; }"
               "QPushButton:!flat:disabled { background: %5; color: %6; }"
               "QPushButton:flat { background: transparent; color: %2; border: none;"
               " padding: 6px 12px; }"
               "QPushButton:flat:disabled { color: %7; }"
               // Link buttons of the account forms: a text button in bold, with room around its
               // caption for the focus ring.
               "QPushButton[link=\"true\"] { font-weight: 600; padding: 2px 4px;"
               " border: 2px solid transparent; border-radius: %8px; }"
               // Floating action buttons: primary on accent, round.
               "QPushButton[floatingAction=\"true\"] { background: %3; color: %1;"
               " border-radius: 28px; min-width: 56px; min-height: 56px; }")
               .arg(primary, secondary, accent, Colors::secondary.darker(115).name(),
                    Colors::disabledFill.name(), Colors::disabledText.name(),
                    Colors::disabled.name(), small) +
           QStringLiteral(
               // List entries with rounded corners.
               "QListView::item, QListWidget::item { border-radius: %3px; }"
               // Dialogs: on primary, large corners, a secondary outline 3 wide.
               "QWidget[dialogFrame=\"true\"] { background: %1; border: 3px solid %2;"
               " border-radius: %3px; }")
               .arg(primary, secondary, large) +
           surfaceRules() + toneRules() + actionRules() + badgeAndSpinnerRules();
}

QColor readableOn(const QColor &fill)
{
    return contrast(Colors::white, fill) >= 3.0 ? Colors::white : Colors::black;
}

void setFilledButtonLook(QPushButton *button, const QColor &fill)
{
    setTileButtonLook(button, fill, readableOn(fill), QStringLiteral("none"));
}

void setOutlinedButtonLook(QPushButton *button, const QColor &color)
{
    setTileButtonLook(button, Colors::white, color, QStringLiteral("1px solid ") + color.name());
}

void setSurface(QWidget *widget, Surface surface)
{
    setStyleProperty(widget, "surface", surfaceName(surface));
}

void setTone(QWidget *widget, Tone tone)
{
    setStyleProperty(widget, "tone", toneName(tone));
}

void setChipLook(QWidget *chip, const QColor &color)
{
    chip->setProperty("chip", true);
    // The fill and corners for the chip alone; its text and its labels' texts in color.
    chip->setStyleSheet(QStringLiteral("[chip=\"true\"] { background: rgba(%1, %2, %3, 30);"
                                       " border-radius: %4px; }"
                                       "QLabel[chip=\"true\"] { padding: 2px 8px; }"
                                       "QLabel { color: %5; }")
                            .arg(color.red())
                            .arg(color.green())
                            .arg(color.blue())
                            .arg(Radius::medium)
                            .arg(color.name()));
}

void setActionLook(QPushButton *button, ActionFill fill, ActionSize size)
{
    button->setProperty("actionSize", QString::fromLatin1(actionSizeName(size)));
    setStyleProperty(button, "action", actionFillName(fill));
}

void setBadgeLook(QLabel *badge, BadgeFill fill)
{
    setStyleProperty(badge, "badge", badgeFillName(fill));
}

void setRoundBadgeLook(QLabel *badge, const QColor &fill)
{
    badge->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; }")
            .arg(fill.name(), Colors::white.name(),
                 QString::number(std::min(badge->width(), badge->height()) / 2)));
}

void setSpinnerLook(QProgressBar *spinner, SpinnerLook look)
{
    setStyleProperty(spinner, "spinner", spinnerName(look));
}
