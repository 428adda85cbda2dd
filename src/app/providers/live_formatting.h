#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace richtext {
class Controller;
class FocusNode;
} // namespace richtext

// Live formatting: after a short pause in typing, shorthand near the caret becomes its
// formatted form: x^2 and x^(n+1) superscript, H_2 subscript, a/b a fraction embed and root
// shorthand (sqrt2, 3rt8) a root embed. One replacement per run; the replacement moves the
// caret, which arms the next run, so several shorthands are formatted one after another.

// A one-shot timer that tests can step instead of waiting.
class OneShotTimer
{
public:
    virtual ~OneShotTimer() = default;
    // Starts the timer; a run still pending is dropped. Destroying the timer drops it too.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> run) = 0;
    virtual void cancel() = 0;
    virtual bool isPending() const = 0;
};
using OneShotTimerFactory = std::function<std::unique_ptr<OneShotTimer>()>;
// A timer on the UI thread's event loop.
std::unique_ptr<OneShotTimer> makeEventLoopTimer();

inline constexpr std::chrono::milliseconds kFormatDelay{300};
// How far from the caret, each way, shorthand is looked for.
inline constexpr int kFormatWindowRadius = 20;

// The handlers of one run. Each looks for the leftmost match of its pattern in window (the
// plain text of the document from windowStart on, one U+FFFC per embed), replaces it and
// returns true; false when there is none or it would pass documentLength.
bool handleSuperscript(const QString &window, int windowStart, richtext::Controller &controller,
                       int documentLength);
bool handleSubscript(const QString &window, int windowStart, richtext::Controller &controller,
                     int documentLength);
bool handleFraction(const QString &window, int windowStart, richtext::Controller &controller,
                    int documentLength);
bool handleRoot(const QString &window, int windowStart, richtext::Controller &controller,
                int documentLength);

// The arrow and bond rule of the essay answer editor. It looks only at the characters just
// before the caret: "<->" becomes "↔" and "->" becomes "→" (the caret behind the arrow); a
// "-", "=" or "#" between two ASCII letters or digits becomes "–", "≡" or "≣" (the caret
// stays). Embeds count as one character that is neither a letter nor a digit.
bool handleBonds(const QString &window, int windowStart, richtext::Controller &controller,
                 int documentLength);

// Replaces [start, start + length) with a block embed of type whose data is the JSON text of
// data, and puts a collapsed caret just behind it. Does nothing when start is negative or past
// bound.
void applyEmbed(richtext::Controller &controller, int start, int length, const QString &type,
                const QJsonObject &data, int bound);

// One run on the text around the controller's caret: at most one replacement, the handlers
// tried in the order superscript, subscript, fraction, root (then the bond rule, with bonds).
// Returns true when it changed the document.
bool formatAroundCaret(richtext::Controller &controller, bool bonds = false);

// The debounce of one editor: one pending run shared by all its fields; the run formats the
// field of the latest notification. Destroying it drops a pending run.
class LiveFormatter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveFormatter)

public:
    explicit LiveFormatter(OneShotTimerFactory timers = {}, QObject *parent = nullptr);
    ~LiveFormatter() override;

    // On by default. Turning it off arms no new run; one already pending still takes place.
    bool autoFormat() const { return m_autoFormat; }
    void setAutoFormat(bool on) { m_autoFormat = on; }
    // Whether a run needs the field to have the focus (on by default).
    void setFocusTest(bool on) { m_focusTest = on; }
    // Whether runs end with the bond rule (off by default).
    void setBondRule(bool on) { m_bonds = on; }
    bool hasBondRule() const { return m_bonds; }

    // Arms a run for the field when auto-format is on, its selection is collapsed and (with the
    // focus test) it has the keyboard focus. Called on every change of the field's text, selection
    // or focus.
    void formatIfEnabled(richtext::Controller *controller, richtext::FocusNode *focusNode);
    // Drops the pending run and arms a new one for controller after kFormatDelay.
    void formatLive(richtext::Controller *controller);
    bool isPending() const;
    void cancel();

private:
    std::unique_ptr<OneShotTimer> m_timer;
    bool m_autoFormat = true;
    bool m_focusTest = true;
    bool m_bonds = false;
};
