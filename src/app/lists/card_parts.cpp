/*
 * Builds the small widgets that list cards are put together from. The functions keep no state:
 * each creates its widget, styles it and returns it without a parent, so the caller has to put it
 * into a layout or give it an owner. Text goes through plainLabel(), and the object names set here
 * let style rules and lookups find the parts.
 */
#include "lists/card_parts.h"

#include "controls/app_font.h"
#include "controls/menu_placement.h"
#include "controls/theme.h"
#include "lists/list_widgets.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

QLabel *plainLabel(const QString &text, int pixelSize, QFont::Weight weight, bool wrap)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setFont(appFont(pixelSize, weight));
    return label;
}

QLabel *smallIcon(IconKind icon, const QColor &color, int size)
{
    auto *label = new QLabel;
    label->setPixmap(makeIcon(icon, color, size).pixmap(size, size));
    return label;
}

QWidget *labelValueSection(const QString &title, const QList<std::pair<QString, QString>> &rows,
                           std::optional<QColor> color)
{
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("section"));
    auto *grid = new QGridLayout(box);
    auto *heading = plainLabel(title, 15, QFont::Bold);
    // With a colour the section becomes a tinted box; without one it loses its side margins and
    // lines up with what surrounds it.
    if (color) {
        // The rule is bound to the frame's object name, so the labels inside do not take the
        // background and the rounded corners as well. The alpha of 20 out of 255 gives a tint of
        // about 8 percent.
        box->setStyleSheet(QStringLiteral("#section { background: rgba(%1,%2,%3,20); "
                                          "border-radius: %4px; }")
                               .arg(color->red())
                               .arg(color->green())
                               .arg(color->blue())
                               .arg(Radius::medium));
        heading->setStyleSheet(QStringLiteral("color: %1;").arg(color->name()));
    } else {
        grid->setContentsMargins(0, 4, 0, 4);
    }
    // The title spans both columns of row 0, so the pairs start at row 1.
    grid->addWidget(heading, 0, 0, 1, 2);
    int row = 1;
    for (const auto &[label, value] : rows) {
        auto *name = plainLabel(label, 13);
        setTone(name, Tone::Muted);
        auto *shown = plainLabel(value, 13, QFont::DemiBold);
        // Lets a value be found by its label. Labels should differ within a section, since equal
        // ones give equal object names.
        shown->setObjectName(label);
        grid->addWidget(name, row, 0);
        grid->addWidget(shown, row, 1, Qt::AlignRight);
        ++row;
    }
    return box;
}

QLabel *circleBadge(IconKind icon, const QColor &fill, int size)
{
    auto *badge = new QLabel;
    // The icon takes 11/20 of the disc in whole pixels: a badge of 40 gets an icon of 22, which
    // leaves 9 on each side.
    const int iconSize = size * 11 / 20;
    badge->setPixmap(makeIcon(icon, Qt::white, iconSize).pixmap(iconSize, iconSize));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(size, size);
    setRoundBadgeLook(badge, fill);
    return badge;
}

QWidget *tintedChip(const QString &text, const QColor &color, const QString &textName,
                    std::optional<IconKind> icon)
{
    auto *chip = new QFrame;
    chip->setObjectName(QStringLiteral("chipFrame"));
    setChipLook(chip, color);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(4);
    if (icon) {
        auto *mark = new QLabel(chip);
        mark->setPixmap(makeIcon(*icon, color, 14).pixmap(14, 14));
        row->addWidget(mark);
    }
    auto *label = plainLabel(text, 12, QFont::Bold);
    label->setObjectName(textName);
    row->addWidget(label);
    return chip;
}

QCheckBox *selectionBox(bool checked, QObject *context, std::function<void()> onToggle)
{
    auto *box = new QCheckBox;
    box->setObjectName(QStringLiteral("select"));
    box->setChecked(checked);
    // The signal is clicked, not toggled, so a change made by setChecked() in code does not run
    // onToggle. The connection ends when context is destroyed.
    QObject::connect(box, &QCheckBox::clicked, context,
                     [onToggle = std::move(onToggle)] { onToggle(); });
    return box;
}

QToolButton *cardMenuButton(const QString &tooltip, const QString &menuName,
                            const QList<std::pair<QString, std::function<void()>>> &entries,
                            QObject *context)
{
    // The list's icon button, black on the card and without the style's menu arrow.
    QToolButton *button = makeListIconButton(IconKind::MoreVert, tooltip);
    button->setIcon(makeIcon(IconKind::MoreVert, Qt::black));
    // The menu belongs to the button and is deleted with it, so a card that is rebuilt leaves no
    // menu behind.
    auto *menu = new QMenu(button);
    menu->setObjectName(menuName);
    for (const auto &[label, onChosen] : entries) {
        QAction *action = addMenuEntry(menu, label, context, onChosen);
        action->setObjectName(label);
    }
    button->setMenu(menu);
    // A press opens the menu at once, as the button has no action of its own.
    button->setPopupMode(QToolButton::InstantPopup);
    keepMenuInsideWindow(button);
    return button;
}
