#include "providers/live_formatting.h"

#include "providers/embed_data.h"
#include "providers/super_sub_typing.h"
#include "richtext/controller.h"
#include "richtext/focus_node.h"

#include <QRegularExpression>
#include <QTimer>

namespace {

class EventLoopTimer final : public OneShotTimer
{
public:
    EventLoopTimer() { m_timer.setSingleShot(true); }

    void start(std::chrono::milliseconds delay, std::function<void()> run) override
    {
        m_timer.stop();
        QObject::disconnect(m_connection);
        m_connection = QObject::connect(&m_timer, &QTimer::timeout, &m_timer,
                                        [run = std::move(run)] { run(); });
        m_timer.start(delay);
    }
    void cancel() override { m_timer.stop(); }
    bool isPending() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    QMetaObject::Connection m_connection;
};

// Letters and digits are ASCII only, as typed shorthand is.
const QRegularExpression &superscriptPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<=[A-Za-z0-9])\^(\(([^)]+)\)|[A-Za-z0-9]))"));
    return pattern;
}

const QRegularExpression &subscriptPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"((?<=[A-Za-z0-9])_([A-Za-z0-9]))"));
    return pattern;
}

const QRegularExpression &fractionPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(([A-Za-z0-9]+)/([A-Za-z0-9]+)(?=\s|[.,;!?]))"));
    return pattern;
}

// The leftmost match in window and its document range, when that range fits the document.
struct Found
{
    QRegularExpressionMatch match;
    int position = 0;
    int length = 0;
};

std::optional<Found> find(const QRegularExpression &pattern, const QString &window, int windowStart,
                          int documentLength)
{
    QRegularExpressionMatch match = pattern.match(window);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const int position = windowStart + int(match.capturedStart());
    const int length = int(match.capturedLength());
    if (position < 0 || position + length > documentLength) {
        return std::nullopt;
    }
    return Found{std::move(match), position, length};
}

bool isAsciiAlnum(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

} // namespace

const QRegularExpression &kitRootPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((\d+sqrt\d+/\d+|sqrt\d+/\d+|\d*rt\d+/\d+|\d+sqrt\d+|sqrt\d+|\d*rt\d+))"));
    return pattern;
}

const QRegularExpression &singleDigitRootPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((\dsqrt\d+/\d+|sqrt\d+/\d+|\d*rt\d+/\d+|\dsqrt\d+|sqrt\d+|\d*rt\d+))"));
    return pattern;
}

const BondTable &answerBonds()
{
    static const BondTable table{
        QStringLiteral("\u21CC"),
        QStringLiteral("\u2192"),
        {{QLatin1Char('-'), QStringLiteral("\u2013")},
         {QLatin1Char('='), QStringLiteral("=")},
         {QLatin1Char('#'), QStringLiteral("\u2261")}},
    };
    return table;
}

const BondTable &examAnswerBonds()
{
    static const BondTable table{
        QStringLiteral("\u2194"),
        QStringLiteral("\u2192"),
        {{QLatin1Char('-'), QStringLiteral("\u2013")},
         {QLatin1Char('='), QStringLiteral("\u2261")},
         {QLatin1Char('#'), QStringLiteral("\u2263")}},
    };
    return table;
}

std::unique_ptr<OneShotTimer> makeEventLoopTimer()
{
    return std::make_unique<EventLoopTimer>();
}

bool handleSuperscript(const QString &window, int windowStart, richtext::Controller &controller,
                       int documentLength)
{
    const auto found = find(superscriptPattern(), window, windowStart, documentLength);
    if (!found) {
        return false;
    }
    // x^(n+1) gives n+1; x^2 gives 2.
    const QString replacement =
        found->match.capturedLength(2) > 0 ? found->match.captured(2) : found->match.captured(1);
    applyInline(controller, found->position, found->length, replacement,
                CustomAttribute::superscript(), documentLength);
    return true;
}

bool handleSubscript(const QString &window, int windowStart, richtext::Controller &controller,
                     int documentLength)
{
    const auto found = find(subscriptPattern(), window, windowStart, documentLength);
    if (!found) {
        return false;
    }
    applyInline(controller, found->position, found->length, found->match.captured(1),
                CustomAttribute::subscript(), documentLength);
    return true;
}

bool handleFraction(const QString &window, int windowStart, richtext::Controller &controller,
                    int documentLength)
{
    const auto found = find(fractionPattern(), window, windowStart, documentLength);
    if (!found) {
        return false;
    }
    const QString latex = QStringLiteral("\\frac{") + found->match.captured(1) +
                          QStringLiteral("}{") + found->match.captured(2) + QStringLiteral("}");
    applyEmbed(controller, found->position, found->length, kFractionEmbed,
               QJsonObject{{QStringLiteral("latex"), latex}}, documentLength);
    return true;
}

bool handleRoot(const QString &window, int windowStart, richtext::Controller &controller,
                int documentLength, const QRegularExpression &pattern)
{
    const auto found = find(pattern, window, windowStart, documentLength);
    if (!found) {
        return false;
    }
    applyEmbed(controller, found->position, found->length, kRootEmbed,
               QJsonObject{{QStringLiteral("raw"), found->match.captured(0)}}, documentLength);
    return true;
}

bool handleBonds(const BondTable &table, richtext::Controller &controller, int documentLength)
{
    const int caret = controller.selection().base;
    if (caret <= 0 || caret > documentLength) {
        return false;
    }
    const int from = std::max(0, caret - 3);
    const QString before = controller.plainText().mid(from, caret - from);
    if (before.endsWith(QStringLiteral("<->"))) {
        controller.replaceText(
            caret - 3, 3, table.bothWays,
            richtext::Selection::collapsed(caret - 3 + int(table.bothWays.size())));
        return true;
    }
    if (before.endsWith(QStringLiteral("->"))) {
        controller.replaceText(
            caret - 2, 2, table.rightArrow,
            richtext::Selection::collapsed(caret - 2 + int(table.rightArrow.size())));
        return true;
    }
    if (before.size() < 3 || !isAsciiAlnum(before.at(0)) || !isAsciiAlnum(before.at(2))) {
        return false;
    }
    for (const auto &[mark, symbol] : table.between) {
        if (mark != before.at(1)) {
            continue;
        }
        if (symbol == QString(mark)) {
            return false; // stays as typed
        }
        controller.replaceText(caret - 2, 1, symbol,
                               richtext::Selection::collapsed(caret - 1 + int(symbol.size())));
        return true;
    }
    return false;
}

void applyEmbed(richtext::Controller &controller, int start, int length, const QString &type,
                const QJsonObject &data, int bound)
{
    if (start < 0 || start > bound) {
        return;
    }
    controller.replaceText(start, length, CustomBlockEmbed::fromData(type, data),
                           richtext::Selection::collapsed(start + 1));
}

bool formatAroundCaret(richtext::Controller &controller, const LiveFormatRules &rules)
{
    const int documentLength = controller.length();
    const int caret = controller.selection().base;
    if (caret < 0 || caret >= documentLength) {
        return false;
    }
    const int start = std::max(0, caret - kFormatWindowRadius);
    const int end = std::min(caret + kFormatWindowRadius, documentLength);
    const QString window = controller.plainText().mid(start, end - start);
    using Handler = bool (*)(const QString &, int, richtext::Controller &, int);
    for (Handler handler : {handleSuperscript, handleSubscript, handleFraction}) {
        if (handler(window, start, controller, documentLength)) {
            return true;
        }
    }
    if (handleRoot(window, start, controller, documentLength,
                   rules.rootPattern ? *rules.rootPattern : kitRootPattern())) {
        return true;
    }
    return rules.bonds && handleBonds(*rules.bonds, controller, documentLength);
}

LiveFormatter::LiveFormatter(OneShotTimerFactory timers, LiveFormatRules rules, QObject *parent)
    : QObject(parent)
    , m_rules(std::move(rules))
{
    if (!timers) {
        timers = makeEventLoopTimer;
    }
    if (m_rules.stages > 1) {
        m_firstStage = timers();
    }
    m_timer = timers();
}

LiveFormatter::~LiveFormatter() = default;

void LiveFormatter::formatIfEnabled(richtext::Controller *controller,
                                    richtext::FocusNode *focusNode)
{
    if (!m_autoFormat || !controller || !controller->selection().isCollapsed()) {
        return;
    }
    if (m_rules.needsFocus && (!focusNode || !focusNode->hasFocus())) {
        return;
    }
    formatLive(controller);
}

void LiveFormatter::formatLive(richtext::Controller *controller)
{
    const QPointer<richtext::Controller> target(controller);
    if (!m_firstStage) {
        armRun(target);
        return;
    }
    m_firstStage->cancel();
    // The timers belong to this formatter: their runs never outlive it.
    m_firstStage->start(kFormatDelay, [this, target] { armRun(target); });
}

void LiveFormatter::armRun(const QPointer<richtext::Controller> &controller)
{
    m_timer->cancel();
    m_timer->start(kFormatDelay, [this, target = controller] {
        if (target) {
            formatAroundCaret(*target, m_rules);
        }
    });
}

bool LiveFormatter::isPending() const
{
    return m_timer->isPending() || (m_firstStage && m_firstStage->isPending());
}

void LiveFormatter::cancel()
{
    if (m_firstStage) {
        m_firstStage->cancel();
    }
    m_timer->cancel();
}
