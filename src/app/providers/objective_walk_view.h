#pragma once

#include "class_services/record_kinds.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class OptimizedMemoryImage;
class QFrame;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class WalkOptionRow;
class CustomNormalButton;

namespace richtext {
class Controller;
class Viewer;
} // namespace richtext

// The objective walking view: shows an objective list one entry at a time (an exam's questions
// and sections, an assignment's, a practice attempt's), with the position line, the question
// card (badge, text, image box), the option rows, Previous / the question grid / Next or Done,
// the arrow keys, the "NAVIGATION" grid dialog and the image zoom. Its read-only rich-text
// controllers (instruction, question, one per option) are made once and refilled on every move.
//
// How a screen plugs in:
//  1. It keeps its own records and gives the view one WalkEntry per item, in order
//     (setEntries). The view reads nothing else of them; positions are the screen's indexes.
//  2. It fills WalkSetup once: the layout choices its Part makes (where the instruction goes,
//     whether sections get their own view, sizes, decode widths, texts of the ends, the grid's
//     title) and the seams for what differs between screens: the texts of the position line
//     and the badge, each option row's look, each grid cell, what a click on an option row
//     does (runners), other keys (runners' letters) and "Done".
//  3. It puts the view under its own top bar. The view takes the keyboard focus when shown and
//     after its dialogs; Left and Right act on key-down, key repeats are ignored.
//  4. When its own state changes (an answer chosen, "Show Answers"), it calls refresh(): the
//     seams are asked again without reloading the documents. entryShown() tells it that an
//     entry became current, after the documents are loaded and before the view redraws, so a
//     screen can update the widget it put above the options (setAnswerHeader).
//
// A view with no entries shows nothing useful: screens show their empty page instead
// (EmptyStatePage).
//
// Runners add: a hook before every move (beforeMove: they save the selection first), a trailing
// strike-out badge per option row (strikePressed, with OptionLook::struck), and a titled
// section view (sectionTitle). Screens that need more than these seams extend this view rather
// than copy it; the part not built yet is a zoom that pans (the practice attempt).

// One item of the walked list. Texts are stored rich text (Delta JSON); a text that cannot be
// read shows as an empty document.
struct WalkEntry
{
    QString type; // "normal" (numbered, scored), "section" (a heading) or another type
    QString instruction;
    QString question;
    // The option texts in letter order (A, B, ...); a missing one shows as an empty document.
    QList<std::optional<QString>> options;
    std::optional<QByteArray> image;

    bool isNormal() const { return ::isNormalEntry(type); }
    bool isSection() const { return ::isSection(type); }
};

// The number of "normal" entries among positions 0 to index inclusive, kept within 0 and the
// number of "normal" entries of the list.
int visibleCountUpToIndex(const QList<WalkEntry> &entries, int index);
// The same for "section" entries.
int sectionCountUpToIndex(const QList<WalkEntry> &entries, int index);
int countOfType(const QList<WalkEntry> &entries, const QString &type);

// The colours the walking screens mark answers with.
namespace WalkColors {
inline const QColor green = QColor::fromRgb(0x4C, 0xAF, 0x50);
inline const QColor red = QColor::fromRgb(0xF4, 0x43, 0x36);
inline const QColor darkGrey = QColor::fromRgb(0x61, 0x61, 0x61);
} // namespace WalkColors

// How one option row is drawn.
struct OptionLook
{
    QColor border = WalkColors::darkGrey;
    double borderWidth = 1.2;
    QColor badgeFill = Qt::white; // the letter's circle or square
    QColor letterColor = Qt::black;
    QColor tint = Qt::transparent; // the row's background
    // Struck out (runners with strikePressed): drawn at 36 % opacity with a line across, and a
    // click on the row does nothing.
    bool struck = false;
    bool operator==(const OptionLook &) const = default;
};

// A row marked in color: its border and its letter's badge in that colour, the letter white.
OptionLook markedOptionLook(const QColor &color);
// A row that is not marked: its border in border, the letter black on a white badge.
OptionLook plainOptionLook(const QColor &border);

// One cell of the question grid.
struct GridCell
{
    enum class Shape { Square, Circle, Empty };
    Shape shape = Shape::Square;
    QString label;
    // Square cells (CustomSquareButton): fill, border (none: black), label (none: white), the
    // current-item marks and the answered badge.
    QColor fill = Qt::white;
    std::optional<QColor> border;
    std::optional<QColor> text;
    bool isCurrent = false;
    bool isAnswered = false;
    // Round cells (CircleButton): border and label colour (none: black border, white label).
    std::optional<QColor> circleColor;
};

// The grid cell of entry index numbered by question: a "normal" entry's number among the
// questions in black on white, a section's round "SE" in black, an empty cell for any other.
GridCell questionNumberCell(const QList<WalkEntry> &entries, int index);

struct WalkSetup
{
    // ---- layout ----
    // Where a "normal" entry's instruction shows (only when its text is not blank): in a card
    // above the position line, or labelled "Instruction" inside the question card.
    enum class InstructionPlace { AboveHeader, InQuestionCard, Nowhere };
    InstructionPlace instructionPlace = InstructionPlace::AboveHeader;
    // Entries that are not "normal" show their instruction over their text; false shows them
    // like questions.
    bool sectionView = true;
    // The section view of runners: a title line (bold, accent, centred) over the text alone,
    // without the instruction card; none: the instruction card over the text.
    std::function<QString(int)> sectionTitle;
    // The section view's bottom bar: the label of "Previous", and whether the last entry shows
    // "Done" there (false: "Next", which stays on the last entry).
    QString sectionPreviousLabel = QStringLiteral("Previous");
    bool sectionDoneOnLast = true;
    // Shares of the window: the instruction viewers, the option viewers, an option row at most,
    // the image box.
    double instructionHeight = 0.12;
    double optionViewerHeight = 0.12;
    double optionMaxWidth = 0.65;
    double optionMaxHeight = 0.30;
    double imageHeight = 0.25;
    // The image box's frame; none: no frame.
    std::optional<QColor> imageBorder;
    // The corner radius of an option row.
    double optionRadius = 8;
    // The option letter's badge: a circle of this diameter, or a rounded square of this side.
    enum class Badge { Circle, Square };
    Badge badge = Badge::Circle;
    int badgeSize = 32;
    // Decode widths: the card's image (none: its display size) and the zoom.
    std::optional<int> imageDecodeWidth;
    int zoomDecodeWidth = 1600;
    QSizeF zoomShare{0.6, 0.6};

    // ---- texts ----
    // One option row and one option controller per letter.
    QStringList letters = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                           QStringLiteral("D"), QStringLiteral("E")};
    QString gridTitle = QStringLiteral("NAVIGATION");
    QString answerHeading = QStringLiteral("Select an Answer");
    QString doneLabel = QStringLiteral("Done");
    // Snack bars when moving before the first or past the last entry; empty: nothing.
    QString firstMessage = QStringLiteral("This is the first question");
    QString lastMessage = QStringLiteral("This is the last question");
    bool arrowKeys = true;
    // The text at the right of the position line in bold.
    bool headerRightBold = false;

    // ---- seams (index = position in the list) ----
    std::function<QString(int)> headerLeft;  // bold, at the left of the position line
    std::function<QString(int)> headerRight; // at its right
    std::function<QString(int)> badgeText;   // the chip of the question card
    // A plain-text line with a divider above the position line; none: no line.
    std::function<QString(int)> instructionLine;
    std::function<int(int)> optionCount; // rows shown; none: every option given
    std::function<OptionLook(int, int)> optionLook;
    // A click on an option row (runners); none: rows only show, and their text can be selected.
    std::function<void(int, int)> optionPressed;
    std::function<GridCell(int)> gridCell;
    // Key-down events other than the arrows, repeats excluded; true when the screen used it.
    std::function<bool(int key, Qt::KeyboardModifiers)> keyPressed;
    // "Done" on the last entry; none: closes the page.
    std::function<void()> done;
    // Runners: called with the entry shown before every move: "Next" / Right and "Previous" /
    // Left (also when they stay at an end of the list), opening the grid from a "normal" entry,
    // and a grid pick of another entry (with the entry shown when the grid opened).
    std::function<void(int)> beforeMove;
    // Runners: each option row ends with a round badge holding its letter (crossed out while
    // the option is not struck), tooltip strikeTip with the letter; a click calls this with
    // the entry and the option.
    std::function<void(int, int)> strikePressed;
    QString strikeTip = QStringLiteral("Strike option %1 out");
};

class ObjectiveWalkView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ObjectiveWalkView)

public:
    explicit ObjectiveWalkView(WalkSetup setup, QWidget *parent = nullptr);
    ~ObjectiveWalkView() override;

    // The list to walk; shows its first entry (when there is one).
    void setEntries(QList<WalkEntry> entries);
    const QList<WalkEntry> &entries() const { return m_entries; }
    int currentIndex() const { return m_current; }
    int count() const { return int(m_entries.size()); }

    // Puts widget above the options' divider in place of the heading text (owned by the view).
    void setAnswerHeader(QWidget *widget);

    // Moves: "Next" / Right, "Previous" / Left, and a jump (the grid) that loads the entry.
    void next();
    void previous();
    void goTo(int index);
    // Asks the seams again for the entry shown (texts, option looks, the bottom bar).
    void refresh();
    // The grid dialog and the zoom of the current entry's image (nothing without one).
    QCoro::Task<> showQuestions();
    void enlargeImage();

    // What is shown (tests and screens).
    QString headerLeftText() const;
    QString headerRightText() const;
    QString badgeText() const;
    QString instructionLineText() const;
    bool isSectionViewShown() const;
    bool isInstructionShown() const;
    bool isDoneShown() const;
    // The section view's title, empty when none is shown.
    QString sectionTitleText() const;
    int visibleOptionRows() const;
    OptionLook optionLookAt(int option) const;
    WalkOptionRow *optionRow(int option) const;
    // The image box of the current entry, or null (also when its bytes are not a picture).
    OptimizedMemoryImage *imageBox() const { return m_image; }
    richtext::Controller *instructionController() const { return m_instruction; }
    richtext::Controller *questionController() const { return m_question; }
    richtext::Controller *optionController(int option) const;
    QWidget *nextButton() const;
    QWidget *doneButton() const;
    // "Previous" (or its section view's name while a section is shown).
    QWidget *previousButton() const;
    QWidget *gridButton() const;
    // The strike-out badge of an option row, or null without strikePressed.
    QWidget *strikeBadge(int option) const;

Q_SIGNALS:
    void entryShown(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QWidget *buildNormalPage();
    QWidget *buildSectionPage();
    QWidget *buildBottomBar();
    void load(int index);
    void placeViewers(bool section);
    void updateImage(const WalkEntry &entry);
    void applySizes();
    QSize windowSize() const;
    void takeFocus();
    void swapShown(CustomNormalButton *hidden, CustomNormalButton *shown);
    void aboutToMove();
    // Each option viewer as tall as its document, at least the setup's option height.
    void fitOptionViews();

    WalkSetup m_setup;
    QList<WalkEntry> m_entries;
    int m_current = 0;
    bool m_sectionShown = false;
    int m_optionHeight = 24;
    int m_optionRowHeight = 0;

    richtext::Controller *m_instruction = nullptr;
    richtext::Controller *m_question = nullptr;
    QList<richtext::Controller *> m_options;
    richtext::Viewer *m_instructionView = nullptr;
    richtext::Viewer *m_questionView = nullptr;

    QLabel *m_instructionLine = nullptr;
    QFrame *m_instructionLineDivider = nullptr;
    QFrame *m_instructionCard = nullptr; // above the position line
    QLabel *m_headerLeft = nullptr;
    QLabel *m_headerRight = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_normalPage = nullptr;
    QWidget *m_sectionPage = nullptr;
    QLabel *m_badge = nullptr;
    QWidget *m_cardInstruction = nullptr; // inside the question card
    QVBoxLayout *m_cardInstructionLayout = nullptr;
    QVBoxLayout *m_questionSlot = nullptr;
    QVBoxLayout *m_imageSlot = nullptr;
    QVBoxLayout *m_sectionInstructionSlot = nullptr;
    QVBoxLayout *m_sectionTextSlot = nullptr;
    QFrame *m_sectionInstructionCard = nullptr;
    QLabel *m_sectionTitle = nullptr;
    QVBoxLayout *m_aboveHeaderSlot = nullptr;
    QVBoxLayout *m_answerHeaderSlot = nullptr;
    QLabel *m_answerHeading = nullptr;
    QWidget *m_answerHeader = nullptr;
    QList<WalkOptionRow *> m_optionRows;
    QFrame *m_imageBox = nullptr; // holds m_image, framed when the setup says so
    OptimizedMemoryImage *m_image = nullptr;
    CustomNormalButton *m_previous = nullptr;
    CustomNormalButton *m_sectionBack = nullptr; // "Previous" of the section view when renamed
    CustomNormalButton *m_next = nullptr;
    CustomNormalButton *m_done = nullptr;
    QWidget *m_grid = nullptr;
};

// One option row: the letter's badge and the option's text, and for runners a trailing
// strike-out badge.
class WalkOptionRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WalkOptionRow)

public:
    // strikeTip empty: no strike-out badge.
    WalkOptionRow(const QString &letter, richtext::Viewer *view, WalkSetup::Badge badge,
                  int badgeSize, bool clickable, double radius, const QString &strikeTip = {},
                  QWidget *parent = nullptr);

    void setLook(const OptionLook &look);
    const OptionLook &look() const { return m_look; }
    QString letter() const { return m_letter; }
    richtext::Viewer *view() const { return m_view; }
    QWidget *strikeBadge() const { return m_strike; }

Q_SIGNALS:
    void pressed();
    void strikePressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_letter;
    richtext::Viewer *m_view = nullptr;
    QWidget *m_content = nullptr; // the letter's badge and the text
    QWidget *m_badge = nullptr;
    QWidget *m_strike = nullptr;
    QWidget *m_strikeLine = nullptr;
    OptionLook m_look;
    bool m_clickable = false;
    double m_radius = 8;
};
