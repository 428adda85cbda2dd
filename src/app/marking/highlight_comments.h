#pragma once

#include "richtext/attribute_run.h"
#include "richtext/text_format.h"

#include <QColor>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace richtext {
class Controller;
class Viewer;
} // namespace richtext

// Highlight comments of marked essay answers, shared by the marking pages and the marked-answer
// viewers of exams and assignments. A highlight comment is a stretch of the answer document
// whose operations carry two inline attributes, always set and removed together: "background"
// with a colour name ("green" Good, "blue" Neutral, "red" Bad) and "comment" with the comment
// text (any text, possibly empty). Directly adjacent operations with an equal comment text form
// one run (richtext::findAttributeRange). Positions count UTF-16 code units; an embed counts 1.

inline const QString kCommentKey = QStringLiteral("comment");
inline const QString kBackgroundKey = QStringLiteral("background");

// One choice of the "Add Comment" dialog.
struct HighlightChoice
{
    QString label;      // "Good", "Neutral", "Bad"
    QString colourName; // "green", "blue", "red"
    QColor swatch;      // in the dialog
    QColor drawn;       // behind the highlighted text
};

const QList<HighlightChoice> &highlightChoices();
// The colour a new highlight starts with: "blue" (Neutral).
inline const QString kDefaultHighlightColour = QStringLiteral("blue");
// The swatch of a colour name, compared in lower case; any other name gives `extra`.
QColor highlightSwatch(const QString &colourName);

// How commented text is drawn: weight 600, italic, letter spacing 0.4 and a wavy underline, in
// these colours. Qt draws no blurred text shadow: the shadow is the run's glyphs drawn once
// more one pixel lower, without blur; the underline keeps the font's own line width.
struct CommentLook
{
    QColor text;
    QColor shadow;
    QColor underline;
};
// The look of the exam marking pages: black text, an `extra` shadow, a black underline.
CommentLook examCommentLook();

// The style hook of a marked answer's view: "sup" and "sub" as every view draws them, text
// carrying "comment" in look, and the three colour names of "background" in their drawn colours
// (other background values stay as the component draws them).
richtext::StyleHook highlightCommentStyle(CommentLook look);

// Highlights [range.start, range.end) of the controller's document: "background" := colourName,
// then "comment" := comment. An overlap with an earlier highlight takes the new colour and
// comment; the rest of the earlier one keeps its own. An empty range changes nothing.
void addHighlightComment(richtext::Controller &controller, richtext::TextRange range,
                         const QString &colourName, const QString &comment);
// The run of the comment at position of the controller's document (the empty range at position
// when the text there carries none).
richtext::TextRange commentRunAt(const richtext::Controller &controller, int position);
// Removes "comment" and "background" over range; the selection stays where it was.
void removeHighlightComment(richtext::Controller &controller, richtext::TextRange range);

// Calls onTap with the position and the comment text of every click on text that carries a
// comment (the end of a drag selection is no click), and of Enter in the view with the caret in
// or just past such text.
void connectCommentTaps(richtext::Viewer *view, QObject *context,
                        std::function<void(int position, const QString &comment)> onTap);

// The "Add Comment" dialog: a comment field of up to three lines, the current colour's swatch
// after "Selected:", the three choices, "Cancel" and "Add". Gives the comment trimmed of white
// space and the chosen colour name; none for "Cancel" or a click beside the dialog.
struct NewHighlightComment
{
    QString comment;
    QString colourName;
};
QCoro::Task<std::optional<NewHighlightComment>> showAddCommentDialog(QWidget *context);

// The "Comment" dialog: the comment as plain text, "Delete" (in `accent`, only withDelete) and
// "Close". Gives true when "Delete" was pressed.
QCoro::Task<bool> showCommentDialog(QWidget *context, QString comment, bool withDelete);
