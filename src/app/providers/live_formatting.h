#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QChar>
#include <QList>
#include <QPair>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QRegularExpression;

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

// The root shorthand of the kit: any number of digits before "sqrt" or "rt" make the index.
const QRegularExpression &kitRootPattern();
// The same with exactly one digit before "sqrt" (12sqrt5 leaves the 1 as text); the number
// before "rt" still has any number of digits.
const QRegularExpression &singleDigitRootPattern();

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
                int documentLength, const QRegularExpression &pattern);

// Arrows and bond marks typed just before the caret.
struct BondTable
{
    QString bothWays;   // what "<->" becomes
    QString rightArrow; // what "->" becomes
    // A mark between two ASCII letters or digits and its symbol; a mark that maps to itself
    // stays as typed.
    QList<QPair<QChar, QString>> between;
};

// The arrows and bonds of the essay assignment answers: "<->" gives "⇌", "->" gives "→", a
// hyphen between letters or digits "–" and "#" "≡"; "=" stays.
const BondTable &answerBonds();

// The arrows and bonds of the essay exam answers: "<->" gives "↔", "->" gives "→", and "-",
// "=" or "#" between letters or digits "–", "≡" or "≣".
const BondTable &examAnswerBonds();

// Looks only at the three characters before the caret (not at a window): "<->" and "->" are
// replaced with the caret behind the arrow; a mark between two letters or digits is replaced
// in place, the caret staying where it was. Returns true when it changed the document.
bool handleBonds(const BondTable &table, richtext::Controller &controller, int documentLength);

// What sets one editor's live formatting apart from the kit's.
struct LiveFormatRules
{
    // 1: a notification arms the run kFormatDelay later. 2: it (re)starts a first stage
    // whose end (re)starts the second, which runs; a notification while the second stage is
    // pending restarts only the first.
    int stages = 1;
    // The root shorthand; null gives kitRootPattern().
    const QRegularExpression *rootPattern = nullptr;
    // A fifth handler after the root, when set.
    std::optional<BondTable> bonds;
    // Whether a field needs the keyboard focus to arm a run and for text entering it to take
    // the typing modes' marks.
    bool needsFocus = true;
};

// Replaces [start, start + length) with a block embed of type whose data is the JSON text of
// data, and puts a collapsed caret just behind it. Does nothing when start is negative or past
// bound.
void applyEmbed(richtext::Controller &controller, int start, int length, const QString &type,
                const QJsonObject &data, int bound);

// One run on the text around the controller's caret: at most one replacement, the handlers
// tried in the order superscript, subscript, fraction, root and, with rules.bonds, the bonds.
// Returns true when it changed the document.
bool formatAroundCaret(richtext::Controller &controller, const LiveFormatRules &rules = {});

// The debounce of one editor: one pending run shared by all its fields; the run formats the
// field of the latest notification. Destroying it drops a pending run.
class LiveFormatter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveFormatter)

public:
    explicit LiveFormatter(OneShotTimerFactory timers = {}, LiveFormatRules rules = {},
                           QObject *parent = nullptr);
    ~LiveFormatter() override;

    // On by default. Turning it off arms no new run; one already pending still takes place.
    bool autoFormat() const { return m_autoFormat; }
    void setAutoFormat(bool on) { m_autoFormat = on; }

    const LiveFormatRules &rules() const { return m_rules; }

    // Arms a run for the field when auto-format is on, its selection is collapsed and (when
    // the rules ask for it) it has the keyboard focus. Called on every change of the field's
    // text, selection or focus.
    void formatIfEnabled(richtext::Controller *controller, richtext::FocusNode *focusNode);
    // Restarts the first stage for controller (with one stage: drops the pending run and
    // arms a new one after kFormatDelay).
    void formatLive(richtext::Controller *controller);
    bool isPending() const;
    void cancel();

private:
    void armRun(const QPointer<richtext::Controller> &controller);

    LiveFormatRules m_rules;
    std::unique_ptr<OneShotTimer> m_firstStage; // with two stages only
    std::unique_ptr<OneShotTimer> m_timer;      // the stage that runs
    bool m_autoFormat = true;
};
