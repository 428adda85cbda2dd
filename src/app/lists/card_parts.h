#pragma once

#include "controls/icons.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class QLabel;
class QObject;
class QToolButton;
class QWidget;

// Parts of the list pages' cards.

// A label that shows text as plain text (outside text never becomes markup).
QLabel *plainLabel(const QString &text, int pixelSize, QFont::Weight weight = QFont::Normal,
                   bool wrap = false);

// A titled block of label-value rows (labels grey at the left, values at the right); each
// value's object name is its label. With a colour, the title takes it and the block a pale tint
// of it.
QWidget *labelValueSection(const QString &title, const QList<std::pair<QString, QString>> &rows,
                           std::optional<QColor> color = std::nullopt);

// A small icon (14 pixels, grey unless given) in a label, the lead of a card's subtitle.
QLabel *smallIcon(IconKind icon, const QColor &color = QColor(Qt::darkGray), int size = 14);

// The round badge that starts a card's header: icon in white on a disc of fill.
QLabel *circleBadge(IconKind icon, const QColor &fill, int size = 40);

// A small rounded chip: an optional icon and text in color on a light tint of it. The text's
// label is named textName.
QWidget *tintedChip(const QString &text, const QColor &color, const QString &textName,
                    std::optional<IconKind> icon = std::nullopt);

// The check box of a card in selection mode (named "select"): ticked as given, a click runs
// onToggle.
QCheckBox *selectionBox(bool checked, QObject *context, std::function<void()> onToggle);

// The three-dot button of a card, tooltip its name, opening a menu named menuName with one
// entry per label, in order (each entry's object name is its label; it runs once the menu is
// done, as addMenuEntry says).
QToolButton *cardMenuButton(const QString &tooltip, const QString &menuName,
                            const QList<std::pair<QString, std::function<void()>>> &entries,
                            QObject *context);
