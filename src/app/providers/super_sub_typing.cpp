#include "providers/super_sub_typing.h"

#include "richtext/controller.h"
#include "richtext/delta.h"
#include "richtext/text_format.h"

QTextCharFormat supSubStyle(const QString &key, const QJsonValue &value)
{
    // Qt 6.4 cannot ask for the OpenType features "sups" and "subs"; the vertical alignment
    // of the platform's hook is the nearest drawing it offers.
    return richtext::superSubscriptStyle(key, value);
}

std::optional<CustomAttribute> TypingModes::activeMark() const
{
    if (superscriptMode) {
        return CustomAttribute::superscript();
    }
    if (subscriptMode) {
        return CustomAttribute::subscript();
    }
    return std::nullopt;
}

namespace {

void unmark(richtext::Controller &controller, const CustomAttribute &mark)
{
    controller.removeAttribute(mark.key);
}

void mark(richtext::Controller &controller, const CustomAttribute &mark)
{
    controller.formatSelection(mark.key, mark.jsonValue());
}

void toggle(bool &mode, bool &otherMode, const CustomAttribute &own, const CustomAttribute &other,
            richtext::Controller &controller)
{
    if (mode) {
        mode = false;
        unmark(controller, own);
        return;
    }
    if (otherMode) {
        otherMode = false;
        unmark(controller, other);
    }
    mode = true;
    mark(controller, own);
}

} // namespace

void toggleSuperscript(TypingModes &modes, richtext::Controller &controller)
{
    toggle(modes.superscriptMode, modes.subscriptMode, CustomAttribute::superscript(),
           CustomAttribute::subscript(), controller);
}

void toggleSubscript(TypingModes &modes, richtext::Controller &controller)
{
    toggle(modes.subscriptMode, modes.superscriptMode, CustomAttribute::subscript(),
           CustomAttribute::superscript(), controller);
}

void markInsertedText(const TypingModes &modes, richtext::Controller &controller,
                      const richtext::Delta &change)
{
    const std::optional<CustomAttribute> mark = modes.activeMark();
    if (!mark) {
        return;
    }
    for (const richtext::Op &op : change.ops()) {
        if (!op.isText()) {
            continue;
        }
        const int n = int(op.text().size());
        const int caret = controller.selection().base;
        if (caret - n < 0) {
            return;
        }
        // Marking a range that already carries the mark would only add an undo step.
        bool marked = true;
        const richtext::Delta range = controller.document().slice(caret - n, caret);
        for (const richtext::Op &piece : range.ops()) {
            const bool onlyBreaks =
                piece.isText() && piece.text().count(QLatin1Char('\n')) == piece.text().size();
            marked =
                marked && (onlyBreaks || piece.attributes().value(mark->key) == mark->jsonValue());
        }
        if (!marked) {
            controller.formatText(caret - n, n, mark->key, mark->jsonValue());
        }
        return;
    }
}

void applyInline(richtext::Controller &controller, int start, int length,
                 const QString &replacement, const CustomAttribute &mark, int bound)
{
    if (start < 0 || start + length > bound) {
        return;
    }
    QJsonObject attributes = controller.typingAttributesAt(start);
    attributes.insert(mark.key, mark.jsonValue());
    const int size = int(replacement.size());
    controller.replace(start, length, richtext::Delta().insert(replacement, attributes),
                       richtext::Selection::collapsed(start + size));
}
