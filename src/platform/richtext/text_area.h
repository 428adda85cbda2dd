#pragma once

#include "controller.h"

#include <QJsonObject>
#include <QPointer>
#include <QTextEdit>
#include <QUrl>

#include <functional>
#include <optional>

class QPainter;
class QTextBlock;

namespace richtext {

// A tap on text in an editor or viewer: the character, and the run of equal attributes
// around it.
struct TextTap
{
    int position = -1;
    int runStart = -1;
    int runLength = 0;
    QJsonObject attributes;
};

// What the editor and the viewer share: showing a controller's document, drawing embeds
// through its builders, taps on embeds and runs, links, and the clipboard in Delta form.
class TextArea : public QTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextArea)

public:
    ~TextArea() override;

    // The controller shown (not owned; by default one owned by this widget).
    void setController(Controller *controller);
    Controller *controller() const { return m_controller; }

    // Forwarded to the controller.
    void registerEmbedBuilder(std::shared_ptr<const EmbedBuilder> builder);
    void setStyleHook(StyleHook hook);

    // Opens links that pass isOpenableLink; by default the system's browser or mail program.
    using LinkOpener = std::function<void(const QUrl &)>;
    void setLinkOpener(LinkOpener opener) { m_linkOpener = std::move(opener); }
    // Only http, https and mailto links are opened.
    static bool isOpenableLink(const QUrl &url);

    // The document position of the character under a point of the viewport, or -1.
    int characterAt(const QPoint &viewportPoint) const;

    // The pointer over the text where no embed or link decides (by default the text pointer
    // in an editor and the arrow in a viewer).
    void setTextPointer(Qt::CursorShape shape) { m_textPointer = shape; }

Q_SIGNALS:
    void embedTapped(int position, const richtext::Embed &embed);
    void textTapped(const richtext::TextTap &tap);
    // Emitted before the widget handles the key; the widget always handles it afterwards.
    void keyPressed(QKeyEvent *event);
    // A paste of something the editor cannot take (neither a document of its own nor text: a
    // picture, or formatted text without its plain form) changed nothing; picture says whether
    // it was a picture.
    void pasteRefused(bool picture);

protected:
    TextArea(bool readOnly, QWidget *parent);

    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;

    // Whether a plain click (not only Ctrl+click) opens a link.
    virtual bool linksOpenOnClick() const = 0;
    // Called after a controller's document is shown.
    virtual void documentAttached() {}

private:
    void attach(Controller *controller);
    void handleTap(const QPoint &viewportPoint, Qt::KeyboardModifiers modifiers);
    void updatePointer(const QPoint &viewportPoint);
    void paintTextShadows(QPainter &painter, const QTextBlock &block, QPointF offset);

    bool m_readOnly;
    std::optional<Qt::CursorShape> m_textPointer;
    Controller *m_ownController = nullptr;
    QPointer<Controller> m_controller;
    LinkOpener m_linkOpener;
    QPoint m_pressPoint;
    bool m_pressed = false;
};

} // namespace richtext

Q_DECLARE_METATYPE(richtext::TextTap)
