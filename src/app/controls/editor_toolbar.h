#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QProgressBar;
class QToolButton;

namespace richtext {
class Controller;
class FocusNode;
} // namespace richtext

// The formatting toolbar above a rich-text field. It keeps no state: it shows its host's
// state (typing modes, auto-format, the style at the selection) and calls the host's
// callbacks; only the attribute toggles format the document themselves. The host calls
// setFields whenever its state changes; the toggles also follow the controller. Its groups of
// buttons wrap onto more rows in a narrow window.
//
// By the keyboard the toolbar is one Tab stop, and it stands in the Tab order right after the
// field it acts on (the focus node's field): Tab from a field reaches the toolbar that formats
// that field before any other field. Inside it the arrow keys (and Home, End) go from button to
// button; Tab comes back to the button last reached.
class CustomQuillToolbar final : public QWidget
{
    Q_OBJECT

public:
    using Callback = std::function<void()>;

    struct Fields
    {
        richtext::Controller *controller = nullptr;
        richtext::FocusNode *focusNode = nullptr;
        Callback onFraction;
        Callback onRoot;
        Callback onMatrix;
        Callback onIntegral;
        Callback onSuperscript;
        Callback onSubscript;
        bool isSuperscript = false;
        bool isSubscript = false;
        Callback onInsertTable;
        Callback onInsertImage; // optional: the button is left out without it
        // A picture is being inserted: the Insert Image button shows a busy bar and takes no
        // press until it is in.
        bool insertingImage = false;
        Callback onToggleAutoFormat;
        bool autoFormat = false;
        Callback onTextColor;
        Callback onBackgroundColor;
        Callback onFontSize;
        Callback onUndo; // optional: the button is shown disabled without it
        Callback onRedo; // optional: the button is shown disabled without it
    };

    explicit CustomQuillToolbar(Fields fields, QWidget *parent = nullptr);

    // Redraws the toolbar for the host's new state.
    void setFields(Fields fields);
    const Fields &fields() const { return m_fields; }

    // The button with this tooltip, or null (tests and shortcuts find buttons by it).
    QToolButton *button(const QString &tooltip) const;
    // Whether a button is drawn highlighted.
    static bool isHighlighted(const QToolButton *button);
    // The button that Tab reaches.
    QToolButton *tabStop() const { return m_current; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Toggle
    {
        QString key;
        QString listValue; // empty: any value of key turns the toggle on
    };

    void refreshToggles();
    QToolButton *buildButton(const QString &label, const QString &tooltip, bool iconLike);
    // A button that calls the host's callback of that name, greyed while the host has none.
    QToolButton *actionButton(const QString &label, const QString &tooltip,
                              Callback Fields::*callback, bool iconLike = true);
    QToolButton *toggleButton(const QString &label, const QString &tooltip, const Toggle &toggle);
    bool isOn(const Toggle &toggle) const;
    void press(const Toggle &toggle);
    void giveFocus();
    static void setHighlighted(QToolButton *button, bool highlighted);
    // The buttons a user can press now, in the order they read.
    QList<QToolButton *> reachable() const;
    // Makes button the one Tab stop of the toolbar.
    void makeTabStop(QToolButton *button);
    // Keeps the Tab stop right after the field the toolbar acts on.
    void placeAfterField();

    Fields m_fields;
    QMetaObject::Connection m_controllerConnection;
    QMetaObject::Connection m_focusConnection;
    QHash<QToolButton *, Toggle> m_toggles;
    QHash<QToolButton *, Callback Fields::*> m_actions;
    QToolButton *m_superscript = nullptr;
    QToolButton *m_subscript = nullptr;
    QToolButton *m_image = nullptr;
    // The busy bar over Insert Image while a picture is being inserted.
    QPointer<QProgressBar> m_imageBusy;
    QToolButton *m_autoFormat = nullptr;
    // Every button in the order it reads.
    QList<QToolButton *> m_buttons;
    QToolButton *m_current = nullptr;
};
