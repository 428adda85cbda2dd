#include "providers/paste_refusal.h"

#include "controls/snack_bar_helper.h"

#include "richtext/text_area.h"

void sayWhenPasteRefused(richtext::TextArea *editor, bool offersInsertImage)
{
    QObject::connect(
        editor, &richtext::TextArea::pasteRefused, editor,
        [editor, offersInsertImage](bool picture) {
            QString message;
            if (!picture) {
                message = QStringLiteral("This cannot be pasted here: only text can be pasted.");
            } else if (offersInsertImage) {
                message =
                    QStringLiteral("A picture cannot be pasted here. Use Insert Image to add it.");
            } else {
                message = QStringLiteral("A picture cannot be pasted here.");
            }
            SnackBarHelper::showSnackBar(editor, message);
        });
}
