#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

// The keyboard shortcuts of the rich-text editors: a key combination names an intent, and each
// editor screen binds the intents it offers to its own actions.
enum class Intent {
    IntegrationIntent,
    MatricIntent,
    RootInsertIntent,
    ToggleInsertFractionIntent,
    ToggleSubscriptIntent,
    ToggleSuperscriptIntent,
    ToggleNumberedListIntent,
    ToggleBulletListIntent,
    ToggleUnderlineIntent,
    ToggleItalicIntent,
    ToggleBoldIntent,
    RedoIntent,
    UndoIntent,
    // The question editors' own pair, on the arrow keys.
    PreviousQuestionIntent,
    NextQuestionIntent,
};

// A set of keys held together, matched exactly: the modifiers must be these and no others.
// Control is the Control key on every platform (on macOS not Command).
struct KeyCombination
{
    int key = 0;
    bool control = false;
    bool shift = false;

    bool matches(const QKeyEvent &event) const;
};

// Every combination and the intent it names.
const QList<std::pair<KeyCombination, Intent>> &shortcutTable();
// The intent that a key press names exactly, if any.
std::optional<Intent> intentFor(const QKeyEvent &event);

// Whether widget edits text itself, or moves among its parts by the arrows (markArrowKeys), so
// that the arrow keys belong to it.
bool usesArrowKeys(const QWidget *widget);

// The key map of one editor screen. While the keyboard focus is inside the screen, a key press
// that names a bound intent runs its action and goes no further. Keys pressed in the screen's
// in-window dialogs (which are not inside the screen) never reach it, and the arrow keys reach
// it only when the focused widget does not edit text. Lives as long as the screen.
class KeyMap final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyMap)

public:
    explicit KeyMap(QWidget *screen);
    ~KeyMap() override;

    void bind(Intent intent, std::function<void()> action);
    bool isBound(Intent intent) const { return m_actions.contains(intent); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The bound intent of a key event sent to receiver, if it is for this screen.
    std::optional<Intent> boundIntent(QObject *receiver, const QKeyEvent &event) const;

    QPointer<QWidget> m_screen;
    QHash<Intent, std::function<void()>> m_actions;
};
