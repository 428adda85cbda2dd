#pragma once

#include <QColor>
#include <QString>

class QApplication;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// The application's look: the palette as colour scheme, the "custom" font family, transparent
// pages over the background, and the styles of bars, buttons, list entries and dialogs.
void applyTheme(QApplication &app);
QString themeStyleSheet();

// The corner radii of the application's shapes, smallest to largest. A shape as round as it is
// high (an avatar, a round badge, a pill button) takes half its height instead.
namespace Radius {
inline constexpr int small = 4;  // fields, badges, icon buttons
inline constexpr int medium = 8; // buttons, chips, boxes inside a card
inline constexpr int large = 12; // cards, panels and dialogs
inline constexpr int hero = 16;  // the one card of a sign-in page, the focus-loss card
} // namespace Radius

// What the application's style rules draw a widget as. A widget asks for its surface here rather
// than writing its own rule.
enum class Surface {
    Transparent,  // no fill and no outline: what lies behind shows through
    Card,         // white, large corners
    OutlinedCard, // a card with a thin grey outline: list entries, answer cards
    HeroCard,     // white, the largest corners: the card of a sign-in page
    Veil,         // black at a fifth: darkens a page while it is busy
    Notice,       // pale orange with an orange outline, large corners: the offline notice
    FramedPanel,  // no fill, an outline in the application's colour 2 wide, large corners: the
                  // panel that holds a form
};
void setSurface(QWidget *widget, Surface surface);

// The colour of a text by what it says.
enum class Tone {
    Error,     // a form's error
    Danger,    // a failure, a removal
    Accent,    // a warning, a note that wants attention
    Secondary, // the application's own colour: a released result
    Muted,     // a secondary text: the name beside a value
    OnFill,    // white: a text or a tool button over a coloured fill or a dark veil
};
void setTone(QWidget *widget, Tone tone);

// A chip tinted with color: its text (and the texts of its labels) in color over a pale fill of
// it, with medium corners. The colour is the chip's own datum (a status, a kind).
void setChipLook(QWidget *chip, const QColor &color);

// The caption colour that reads on fill: white (the application's usual caption on a coloured
// fill) while it stands out from fill at least 3 : 1, black otherwise.
QColor readableOn(const QColor &fill);

// A button filled with fill, its caption and icon in readableOn(fill); the theme's disabled
// look while it is disabled.
void setFilledButtonLook(QPushButton *button, const QColor &fill);
// A button outlined and captioned in color on white; the theme's disabled look while it is
// disabled.
void setOutlinedButtonLook(QPushButton *button, const QColor &color);

// A page's filled action button ("Retry", "Clear Search", "Logout", a "Save" that shows whether
// the answer is saved): its caption on a fill, medium corners. The fill stays under the pointer
// and while the button is disabled (a spinner on it says it is busy).
enum class ActionFill {
    Secondary, // white on the application's colour: the usual action
    Accent,    // white on the accent: an action that wants attention (unsaved, log out, delete)
    Primary,   // the application's colour on the light fill: an action on a coloured bar; its
               // caption greys while it is disabled
};
// The padding around a filled action's caption, smallest to largest.
enum class ActionSize {
    Compact, // 6 by 16: beside other controls, in a bar or a dialog
    Regular, // 8 by 24: alone under a message
    Tall,    // 10 by 24: alone under a card
};
void setActionLook(QPushButton *button, ActionFill fill, ActionSize size = ActionSize::Compact);

// A small label in white on a fill, small corners: "LIVE" on a list tile, "Late" on a submission.
enum class BadgeFill {
    Secondary,
    Accent,
};
void setBadgeLook(QLabel *badge, BadgeFill fill);

// A round badge filled with fill, its text white: the kind of a list card, a user's initials.
// Call it after the badge's fixed size is set: the circle is as wide as the badge.
void setRoundBadgeLook(QLabel *badge, const QColor &fill);

// A busy bar drawn as its moving chunk alone, with no groove.
enum class SpinnerLook {
    OnFill,  // white: over a coloured button or a veil
    OnPage,  // the application's colour: over a light button or a page
    Filling, // white in a pale groove, round ends: a bar that fills as a send goes, over a veil
};
void setSpinnerLook(QProgressBar *spinner, SpinnerLook look);
