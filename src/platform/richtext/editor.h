#pragma once

#include "text_area.h"

namespace richtext {

// The rich-text editor: edits a controller's document. Enter starts a new line (Shift+Enter
// too); Ctrl+click opens a link; a click on an embed taps it.
class Editor final : public TextArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Editor)

public:
    explicit Editor(QWidget *parent = nullptr);
    ~Editor() override;

protected:
    bool linksOpenOnClick() const override { return false; }
};

} // namespace richtext
