#pragma once

#include "text_area.h"

namespace richtext {

// The read-only viewer: shows a document, lets the user select and copy, and reports taps on
// embeds (embedTapped, and the embed's own tap) and on text runs (textTapped). A click on an
// http, https or mailto link opens it.
class Viewer final : public TextArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Viewer)

public:
    explicit Viewer(QWidget *parent = nullptr);
    ~Viewer() override;

    // Shows a document in the viewer's own controller.
    void showDocument(const Delta &document);
    void showStored(const QString &storedText);

    // With auto height the viewer is as tall as its document and never scrolls.
    void setAutoHeight(bool autoHeight);

protected:
    bool linksOpenOnClick() const override { return true; }
    void documentAttached() override;

private:
    void updateHeight();
    bool m_autoHeight = false;
    QMetaObject::Connection m_sizeConnection;
};

} // namespace richtext
