/*
 * Marks stretches of a rich text document with a colour and a comment, draws them, reports taps on
 * them and runs the dialogs that ask for or show a comment. One table ties each colour name to its
 * colours: the add dialog returns the name, the document stores it as an attribute, and the style
 * hook turns it back into a colour. A tap gives a position, commentRunAt widens it to the whole
 * run, and removeHighlightComment clears such a run. Both dialogs are coroutines that build a
 * card, wait on the Navigator and read the outcome from a QVariant.
 */
#include "marking/highlight_comments.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/dialog_card.h"
#include "controls/keyboard_focus.h"
#include "controls/theme.h"
#include "providers/embed_data.h"
#include "providers/super_sub_typing.h"

#include "richtext/controller.h"
#include "richtext/viewer.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

const QList<HighlightChoice> &highlightChoices()
{
    // Built on the first call and kept until the program ends, so the pointers choiceOf hands out
    // stay valid. The colour names must stay lower case, because choiceOf lowers its argument
    // before comparing.
    static const QList<HighlightChoice> choices{
        {QStringLiteral("Good"), QStringLiteral("green"), QColor::fromRgba(0xFF81C784),
         QColor::fromRgba(0xFF4CAF50)},
        {QStringLiteral("Neutral"), QStringLiteral("blue"), QColor::fromRgba(0xFF64B5F6),
         QColor::fromRgba(0xFF2196F3)},
        {QStringLiteral("Bad"), QStringLiteral("red"), QColor::fromRgba(0xFFE57373),
         QColor::fromRgba(0xFFF44336)},
    };
    return choices;
}

namespace {

// Null for an unknown name, so callers must test the result. "GREEN" is lowered to "green" and
// finds the first entry.
const HighlightChoice *choiceOf(const QString &colourName)
{
    const QString name = colourName.toLower();
    for (const HighlightChoice &choice : highlightChoices()) {
        if (choice.colourName == name) {
            return &choice;
        }
    }
    return nullptr;
}

} // namespace

QColor highlightSwatch(const QString &colourName)
{
    const HighlightChoice *choice = choiceOf(colourName);
    return choice ? choice->swatch : Colors::extra;
}

CommentLook examCommentLook()
{
    return {Colors::black, Colors::extra, Colors::black};
}

richtext::StyleHook highlightCommentStyle(CommentLook look)
{
    // The hook keeps its own copy of look, since it is called long after this function has
    // returned.
    return [look](const QString &key, const QJsonValue &value) {
        QTextCharFormat format;
        if (key == kCommentKey) {
            // Null is what removeHighlightComment writes to clear a comment, so it has to give an
            // empty format. An empty comment text is not null and is still drawn as a comment.
            if (value.isNull() || value.isUndefined()) {
                return format;
            }
            format.setForeground(look.text);
            format.setFontWeight(QFont::DemiBold);
            format.setFontItalic(true);
            // With absolute spacing the 0.4 below is a distance added between letters; as a
            // percentage it would squash them together.
            format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            format.setFontLetterSpacing(0.4);
            format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            format.setUnderlineColor(look.underline);
            format.setProperty(richtext::TextShadowProperty, look.shadow);
            return format;
        }
        if (key == kBackgroundKey) {
            // Only the exact names the marking pages write; other values keep the
            // component's own reading.
            for (const HighlightChoice &choice : highlightChoices()) {
                // The match is exact here, unlike in highlightSwatch: "Green" finds a swatch there
                // but sets no background here.
                if (value.toString() == choice.colourName) {
                    format.setBackground(choice.drawn);
                }
            }
            return format;
        }
        return supSubStyle(key, value);
    };
}

void addHighlightComment(richtext::Controller &controller, richtext::TextRange range,
                         const QString &colourName, const QString &comment)
{
    if (range.isEmpty()) {
        return;
    }
    // formatText takes a start and a length, not an end: the range from 5 to 12 goes in as 5 and
    // 7.
    controller.formatText(range.start, range.length(), kBackgroundKey, colourName);
    // Drawing, lookup and removal all go by kCommentKey, so the key of this attribute has to be
    // equal to it.
    const CustomAttribute attribute = CustomAttribute::comment(comment);
    controller.formatText(range.start, range.length(), attribute.key, attribute.jsonValue());
}

richtext::TextRange commentRunAt(const richtext::Controller &controller, int position)
{
    // Runs are joined by equal comment text alone. Two touching highlights with the same comment
    // come back as one range even if their colours differ, and removing that range clears both.
    return richtext::findAttributeRange(controller.document().ops(), position, kCommentKey);
}

void removeHighlightComment(richtext::Controller &controller, richtext::TextRange range)
{
    if (range.isEmpty()) {
        return;
    }
    // Read before the formatting and put back after it. Clearing attributes leaves the text length
    // alone, so the old positions still fit.
    const richtext::Selection selection = controller.selection();
    controller.formatText(range.start, range.length(), kCommentKey, QJsonValue::Null);
    controller.formatText(range.start, range.length(), kBackgroundKey, QJsonValue::Null);
    controller.setSelection(selection);
}

namespace {

// An empty text counts as a comment, because the add dialog accepts an empty field and such a
// highlight must still open when tapped.
bool carriesComment(const QJsonValue &comment)
{
    return !comment.isNull() && !comment.isUndefined();
}

// The comment on the character at position of the view's document, if any.
QJsonValue commentOn(const richtext::Viewer *view, int position)
{
    // A caret at 0 makes the Enter handler ask for position -1. The default value returned here is
    // null, which carriesComment reads as no comment.
    if (position < 0 || !view->controller()) {
        return {};
    }
    // The slice is one character long, so its first operation holds that character's attributes.
    // It is empty when there is no character at position, as with the caret at the end of the
    // document.
    const richtext::Delta piece = view->controller()->document().slice(position, position + 1);
    return piece.isEmpty() ? QJsonValue() : piece.ops().first().attributes().value(kCommentKey);
}

} // namespace

void connectCommentTaps(richtext::Viewer *view, QObject *context,
                        std::function<void(int position, const QString &comment)> onTap)
{
    // This handler copies onTap and the key handler below moves it, so this connection has to come
    // first; otherwise it would copy an emptied function. With context as the receiver, both
    // connections end when context is destroyed.
    QObject::connect(view, &richtext::Viewer::textTapped, context,
                     [onTap](const richtext::TextTap &tap) {
                         const QJsonValue comment = tap.attributes.value(kCommentKey);
                         if (!carriesComment(comment)) {
                             return;
                         }
                         onTap(tap.position, comment.toString());
                     });
    // Enter taps the comment at the caret: the one on the character after it, else on the one
    // before it (the caret just past the commented stretch).
    QObject::connect(view, &richtext::Viewer::keyPressed, context,
                     [view, onTap = std::move(onTap)](QKeyEvent *key) {
                         // Enter or Return only: Space scrolls the view.
                         if (!isPressKey(key) || key->key() == Qt::Key_Space) {
                             return;
                         }
                         const int caret = view->textCursor().position();
                         // With the caret at 10 this tries character 10, then 9. Where two
                         // comments meet at the caret, the later one is opened, and the return
                         // keeps onTap to one call per key press.
                         for (const int position : {caret, caret - 1}) {
                             const QJsonValue comment = commentOn(view, position);
                             if (carriesComment(comment)) {
                                 onTap(position, comment.toString());
                                 return;
                             }
                         }
                     });
}

namespace {

// HexArgb keeps the border's alpha, which the plain name() would drop: 0.26 becomes the leading
// "42" of "#42rrggbb". The first arg call fills %1 and %2 together, leaving %3 for the radius.
QString swatchStyle(const QColor &colour, int radius)
{
    QColor border = Colors::extra;
    border.setAlphaF(0.26f);
    return QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
        .arg(colour.name(), border.name(QColor::HexArgb))
        .arg(radius);
}

// One colour choice of the "Add Comment" dialog: the label on a rounded box of its swatch.
QPushButton *colorBox(const HighlightChoice &choice, QWidget *parent)
{
    auto *box = new QPushButton(choice.label, parent);
    // Gives names such as "colour_green", one for each choice.
    box->setObjectName(QStringLiteral("colour_") + choice.colourName);
    box->setCursor(Qt::PointingHandCursor);
    box->setFont(appFont(14));
    box->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                      "border-radius: %3px; padding: 4px 8px; }")
                           .arg(choice.swatch.name(), Colors::black.name())
                           .arg(Radius::medium));
    return box;
}

} // namespace

// Suspends until the dialog closes. Without a context or a Navigator above it there is nowhere to
// show the dialog, and the result is the same as for "Cancel". The context is not touched after
// the wait, so it may be gone by then.
QCoro::Task<std::optional<NewHighlightComment>> showAddCommentDialog(QWidget *context)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        co_return std::nullopt;
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *field = new QPlainTextEdit(body);
    field->setObjectName(QStringLiteral("commentField"));
    field->setFont(appFont(14));
    // Tab moves on to the buttons instead of typing a tab into the comment.
    field->setTabChangesFocus(true);
    const int lineHeight = QFontMetrics(field->font()).lineSpacing();
    // Three text lines plus 16 pixels: a line spacing of 20 gives a height of 76. The height is
    // fixed, so longer comments scroll.
    field->setFixedHeight(3 * lineHeight + 16);
    column->addWidget(field);

    auto *selectedRow = new QHBoxLayout;
    selectedRow->setSpacing(8);
    auto *selectedLabel = new QLabel(QStringLiteral("Selected:"), body);
    selectedLabel->setTextFormat(Qt::PlainText);
    selectedLabel->setFont(appFont(14));
    selectedRow->addWidget(selectedLabel);
    auto *swatch = new QFrame(body);
    swatch->setObjectName(QStringLiteral("selectedSwatch"));
    swatch->setFixedSize(24, 24);
    selectedRow->addWidget(swatch);
    selectedRow->addStretch(1);
    column->addLayout(selectedRow);

    // The chosen colour lives in the swatch's property, so the buttons need no shared state.
    const auto choose = [swatch](const QString &colourName) {
        swatch->setProperty("colourName", colourName);
        swatch->setStyleSheet(QStringLiteral("QFrame { %1 }")
                                  .arg(swatchStyle(highlightSwatch(colourName), Radius::small)));
    };
    // Fills the property before any click, so "Add" returns the default colour when none was
    // picked.
    choose(kDefaultHighlightColour);

    auto *choices = new QHBoxLayout;
    choices->setSpacing(8);
    for (const HighlightChoice &choice : highlightChoices()) {
        QPushButton *box = colorBox(choice, body);
        // The name is copied into the handler and choose carries the swatch pointer. The swatch is
        // also the receiver, so the handler cannot run once it is destroyed.
        QObject::connect(box, &QPushButton::clicked, swatch,
                         [choose, name = choice.colourName] { choose(name); });
        choices->addWidget(box);
    }
    choices->addStretch(1);
    column->addLayout(choices);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *add = new QPushButton(QStringLiteral("Add"));
    add->setObjectName(QStringLiteral("add"));
    QWidget *dialog = makeDialogCard(QStringLiteral("Add Comment"), body, {cancel, add},
                                     QStringLiteral("addCommentDialog"));
    // The empty result is an invalid QVariant, which the check after the wait turns into no
    // comment.
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { closeDialog(dialog, {}); });
    QObject::connect(add, &QPushButton::clicked, dialog, [dialog, field, swatch] {
        // Both keys must match those read after the wait. The comment is trimmed but not checked,
        // so an empty field gives an empty comment.
        closeDialog(dialog, QVariantMap{{QStringLiteral("comment"), field->toPlainText().trimmed()},
                                        {QStringLiteral("colour"),
                                         swatch->property("colourName").toString()}});
    });
    field->setFocus();
    const QVariant result = co_await navigator->showDialog(dialog);
    // "Add" passes a map, which is valid even with an empty comment, so an invalid result means
    // the dialog was dismissed.
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    const QVariantMap values = result.toMap();
    co_return NewHighlightComment{values.value(QStringLiteral("comment")).toString(),
                                  values.value(QStringLiteral("colour")).toString()};
}

// Only reports the decision and changes no document: a caller that gets true has to remove the
// highlight itself.
QCoro::Task<bool> showCommentDialog(QWidget *context, QString comment, bool withDelete)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        co_return false;
    }
    auto *text = new QLabel;
    text->setObjectName(QStringLiteral("commentText"));
    // Set before the text, so a comment containing something like "<b>" is shown as typed and not
    // rendered.
    text->setTextFormat(Qt::PlainText);
    text->setText(comment);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setFont(appFont(14));
    QList<QPushButton *> buttons;
    // Stays null without withDelete; the connection further down tests it.
    QPushButton *remove = nullptr;
    if (withDelete) {
        remove = new QPushButton(QStringLiteral("Delete"));
        remove->setObjectName(QStringLiteral("delete"));
        setTone(remove, Tone::Accent);
        buttons << remove;
    }
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("close"));
    buttons << close;
    QWidget *dialog =
        makeDialogCard(QStringLiteral("Comment"), text, buttons, QStringLiteral("commentDialog"));
    if (remove) {
        QObject::connect(remove, &QPushButton::clicked, dialog,
                         [dialog] { closeDialog(dialog, true); });
    }
    QObject::connect(close, &QPushButton::clicked, dialog,
                     [dialog] { closeDialog(dialog, false); });
    // Focus starts on "Close", so a key pressed right after opening does not delete the comment.
    close->setFocus();
    const QVariant result = co_await navigator->showDialog(dialog);
    // A dialog dismissed without a button gives an invalid result, which counts as not deleting.
    co_return result.isValid() && result.toBool();
}
