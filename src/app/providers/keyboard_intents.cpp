#include "providers/keyboard_intents.h"

#include "controls/keyboard_focus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Qt names the Control key of macOS MetaModifier (ControlModifier is Command there).
#ifdef Q_OS_MACOS
constexpr Qt::KeyboardModifier kControlKey = Qt::MetaModifier;
#else
constexpr Qt::KeyboardModifier kControlKey = Qt::ControlModifier;
#endif

// Modifiers that name keys held down. The keypad flag only says where a key sits (arrow keys
// carry it on some platforms) and is no key of its own.
constexpr Qt::KeyboardModifiers kHeldKeys = Qt::ShiftModifier | Qt::ControlModifier |
                                            Qt::AltModifier | Qt::MetaModifier |
                                            Qt::GroupSwitchModifier;

bool isArrowIntent(Intent intent)
{
    return intent == Intent::PreviousQuestionIntent || intent == Intent::NextQuestionIntent;
}

} // namespace

bool KeyCombination::matches(const QKeyEvent &event) const
{
    if (event.key() != key) {
        return false;
    }
    Qt::KeyboardModifiers wanted;
    wanted.setFlag(kControlKey, control);
    wanted.setFlag(Qt::ShiftModifier, shift);
    return (event.modifiers() & kHeldKeys) == wanted;
}

const QList<std::pair<KeyCombination, Intent>> &shortcutTable()
{
    static const QList<std::pair<KeyCombination, Intent>> table = {
        {{Qt::Key_Left, false, false}, Intent::PreviousQuestionIntent},
        {{Qt::Key_Right, false, false}, Intent::NextQuestionIntent},
        {{Qt::Key_Period, true, false}, Intent::ToggleSuperscriptIntent},
        {{Qt::Key_Comma, true, false}, Intent::ToggleSubscriptIntent},
        {{Qt::Key_Slash, true, false}, Intent::ToggleInsertFractionIntent},
        // The key reported as ? while Shift is held.
        {{Qt::Key_Question, true, true}, Intent::RootInsertIntent},
        {{Qt::Key_M, true, false}, Intent::MatricIntent},
        {{Qt::Key_I, true, true}, Intent::IntegrationIntent},
        {{Qt::Key_Z, true, false}, Intent::UndoIntent},
        {{Qt::Key_Y, true, false}, Intent::RedoIntent},
        {{Qt::Key_B, true, false}, Intent::ToggleBoldIntent},
        {{Qt::Key_I, true, false}, Intent::ToggleItalicIntent},
        {{Qt::Key_U, true, false}, Intent::ToggleUnderlineIntent},
        // Shift+8 and Shift+7 as the keyboard reports them on a US layout, and as digits.
        {{Qt::Key_Asterisk, true, true}, Intent::ToggleBulletListIntent},
        {{Qt::Key_8, true, true}, Intent::ToggleBulletListIntent},
        {{Qt::Key_Ampersand, true, true}, Intent::ToggleNumberedListIntent},
        {{Qt::Key_7, true, true}, Intent::ToggleNumberedListIntent},
    };
    return table;
}

std::optional<Intent> intentFor(const QKeyEvent &event)
{
    for (const auto &[combination, intent] : shortcutTable()) {
        if (combination.matches(event)) {
            return intent;
        }
    }
    return std::nullopt;
}

bool usesArrowKeys(const QWidget *widget)
{
    if (takesArrowKeys(widget)) {
        return true;
    }
    if (const auto *edit = qobject_cast<const QTextEdit *>(widget)) {
        return !edit->isReadOnly() || edit->textInteractionFlags() & Qt::TextSelectableByKeyboard;
    }
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(widget)) {
        return !edit->isReadOnly() || edit->textInteractionFlags() & Qt::TextSelectableByKeyboard;
    }
    if (const auto *combo = qobject_cast<const QComboBox *>(widget)) {
        return combo->isEditable();
    }
    return qobject_cast<const QLineEdit *>(widget) ||
           qobject_cast<const QAbstractSpinBox *>(widget);
}

KeyMap::KeyMap(QWidget *screen)
    : QObject(screen)
    , m_screen(screen)
{
    // Seen before the focused widget, so that a bound combination never reaches it as well.
    qApp->installEventFilter(this);
}

KeyMap::~KeyMap()
{
    qApp->removeEventFilter(this);
}

void KeyMap::bind(Intent intent, std::function<void()> action)
{
    m_actions.insert(intent, std::move(action));
}

std::optional<Intent> KeyMap::boundIntent(QObject *receiver, const QKeyEvent &event) const
{
    if (!m_screen || !receiver->isWidgetType()) {
        return std::nullopt;
    }
    auto *widget = static_cast<QWidget *>(receiver);
    if (widget != m_screen && !m_screen->isAncestorOf(widget)) {
        return std::nullopt;
    }
    const std::optional<Intent> intent = intentFor(event);
    if (!intent || !m_actions.contains(*intent)) {
        return std::nullopt;
    }
    if (isArrowIntent(*intent) && usesArrowKeys(widget)) {
        return std::nullopt;
    }
    return intent;
}

bool KeyMap::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) {
        return false;
    }
    const auto *keyEvent = static_cast<QKeyEvent *>(event);
    const std::optional<Intent> intent = boundIntent(watched, *keyEvent);
    if (!intent) {
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // Keep the combination from any application shortcut: it comes back as a key press.
        event->accept();
        return true;
    }
    // The action may close the screen and this map with it.
    const std::function<void()> action = m_actions.value(*intent);
    action();
    return true;
}
