#pragma once

#include "richtext/focus_node.h"
#include "richtext/text_format.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace richtext {
class Controller;
class Editor;
} // namespace richtext

// The framed, labelled rich-text field of every question, option and answer editor: the
// editor of one controller's document inside an outlined box whose top edge carries the
// label. It draws every embed (the system's builders are registered on its controller),
// reports when it gets the focus, and hands every key event to its screen first.
class CustomQuillField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomQuillField)

public:
    struct Fields
    {
        // Created and disposed by the caller; the field never deletes them.
        richtext::Controller *controller = nullptr;
        richtext::FocusNode *focusNode = nullptr;
        // Called each time the editor gains the focus.
        std::function<void()> onFocus;
        // For example "Question" or "Option A"; shown with its first letter upper-cased.
        QString label;
        // Shown while the document is empty.
        QString placeholder;
        // The field's size as fractions of its window's height and width.
        double heightFactor = 0.3;
        double widthFactor = 0.6;
        // The custom style hook (callers pass supSubStyle).
        richtext::StyleHook customStyleBuilder;
        // Take the focus when first shown.
        bool autoFocus = false;
        // Told of every key event that reaches the editor; the editor always handles it too.
        std::function<void(QKeyEvent *)> onKeyPressed;
    };

    explicit CustomQuillField(Fields fields, QWidget *parent = nullptr);
    ~CustomQuillField() override;

    richtext::Editor *editor() const { return m_editor; }
    // The label as shown.
    QString displayedLabel() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followWindowSize();

    Fields m_fields;
    // The caller's focus node may go first.
    QPointer<richtext::FocusNode> m_focusNode;
    QString m_label;
    richtext::Editor *m_editor = nullptr;
    QPointer<QWidget> m_window;
    bool m_shownOnce = false;
};
