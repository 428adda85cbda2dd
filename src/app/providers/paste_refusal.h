#pragma once

namespace richtext {
class TextArea;
}

// Tells the user, in a snack bar over the editor's screen, when a paste into the editor changed
// nothing because the clipboard held what it cannot take (a picture, or formatted text without
// its plain form). offersInsertImage: the editor's toolbar has Insert Image, which the message
// then names as the way to add a picture.
void sayWhenPasteRefused(richtext::TextArea *editor, bool offersInsertImage);
