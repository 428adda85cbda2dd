#pragma once

#include "controls/icons.h"

#include <QColor>
#include <QFrame>
#include <QString>
#include <QVariantMap>

#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The band of an objective score chip: 70 % or more, 50 % or more, below.
enum class ScoreBand { Top, Middle, Bottom };
ScoreBand scoreBand(double percentage);

// How a score chip is tinted: its colour, with the opacity of its background, border and text.
struct ChipTint
{
    QColor base;
    double background = 0.15;
    double border = 1.0;
    double text = 1.0;
};

// How a tile of a submissions list looks: its frame's object name and style sheet, and the style
// of the line between its header and its expanded part (none: the default line).
struct SubmissionTileLook
{
    QString objectName;
    QString styleSheet;
    QString dividerStyle;
};

// One submission of a submissions list (exam or assignment): a collapsible tile keeping its own
// copy of its row. The header holds the kind's icon, the title, the tile's badges, the score chip,
// the tile's buttons and the expand arrow; below it the subtitle, and expanded, the tile's body.
// Every label of the body that a reader should find is a "bodyLine".
class SubmissionTile : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SubmissionTile)

public:
    ~SubmissionTile() override;

    const QVariantMap &row() const { return m_row; }
    // Its place on the page changed (it keeps its own copy of the row).
    void setPosition(int position);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    virtual QString titleText() const = 0;
    // The chip's text, or empty without a chip.
    virtual QString chipText() const = 0;
    virtual QString subtitleText() const = 0;
    // The texts of the expanded part, line by line (none while collapsed).
    QStringList bodyLines() const;

    // A new essay total, kept in the tile's copy of the row under its marking column and shown
    // at once.
    void updateScore(double finalScore);

protected:
    // markingColumn: the row's column that holds the marking ("marked_essay", ...).
    SubmissionTile(QVariantMap row, int position, QString markingColumn, SubmissionTileLook look,
                   QWidget *parent);

    int position() const { return m_position; }
    // The header's icon for the kind of submission, and its colour.
    virtual std::pair<IconKind, QColor> kindIcon() const = 0;
    virtual ChipTint chipTint() const = 0;
    // Widgets between the title and the chip; none by default.
    virtual void addBadges(QHBoxLayout *header);
    // The header's buttons, before the expand arrow.
    virtual void addButtons(QHBoxLayout *header) = 0;
    // The expanded part, below the divider.
    virtual void addBody(QVBoxLayout *column) = 0;

    // Builds the content afresh; each kind calls it once its own members are set.
    void build();
    // The content being built, the parent of everything added to the header and the body.
    QWidget *content() const { return m_content; }
    // A plain-text label of the body, found by bodyLines.
    QLabel *bodyLine(const QString &text, bool bold = false) const;
    // A button of the tile named as its text; with a fill, white text on it.
    QPushButton *tileButton(const QString &text, std::optional<QColor> fill) const;

private:
    QVariantMap m_row;
    int m_position = 0;
    QString m_markingColumn;
    QString m_dividerStyle;
    bool m_expanded = false;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
};

// A plain-text label of a tile (size in pixels).
QLabel *tileLabel(const QString &text, QWidget *parent, int size = 14, bool bold = false);
