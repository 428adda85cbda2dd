#include "controls/theme.h"

#include "constants/colors.h"
#include "controls/app_font.h"

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QPalette>
#include <QPushButton>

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
        QStringLiteral("QPushButton { background: %1; color: %2; border: %3; border-radius: 8px;"
                       " padding: 8px 14px; }"
                       "QPushButton:disabled { background: %4; color: %5; border: none; }")
            .arg(background.name(), caption.name(), border, Colors::divider.name(),
                 Colors::disabledText.name()));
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
}

QString themeStyleSheet()
{
    const QString primary = Colors::primary.name();
    const QString secondary = Colors::secondary.name();
    const QString accent = Colors::accent.name();
    return QStringLiteral(
               // Raised buttons: primary text on secondary. Text buttons (flat) stay bare.
               "QPushButton:!flat { background: %2; color: %1; border: none; border-radius: 4px;"
               " padding: 6px 16px; }"
               "QPushButton:!flat:hover { background: %4; }"
               "QPushButton:!flat:disabled { background: %5; color: %6; }"
               "QPushButton:flat { background: transparent; color: %2; border: none;"
               " padding: 6px 12px; }"
               "QPushButton:flat:disabled { color: %7; }"
               // Link buttons of the account forms: a text button in bold that shows the
               // keyboard focus by an outline (kept transparent otherwise, so that the button
               // keeps its size).
               "QPushButton[link=\"true\"] { font-weight: 600; padding: 2px 4px;"
               " border: 2px solid transparent; border-radius: 4px; }"
               "QPushButton[link=\"true\"]:focus { border-color: %2; }"
               // Floating action buttons: primary on accent.
               "QPushButton[floatingAction=\"true\"] { background: %3; color: %1;"
               " border-radius: 28px; min-width: 56px; min-height: 56px; }"
               // List entries with rounded corners.
               "QListView::item, QListWidget::item { border-radius: 12px; }"
               // Dialogs: on primary, radius 10, a secondary outline 3 wide.
               "QWidget[dialogFrame=\"true\"] { background: %1; border: 3px solid %2;"
               " border-radius: 10px; }")
        .arg(primary, secondary, accent, Colors::secondary.darker(115).name(),
             Colors::disabledFill.name(), Colors::disabledText.name(), Colors::disabled.name());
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
