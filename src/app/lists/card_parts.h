#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class QLabel;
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
