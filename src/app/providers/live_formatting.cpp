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

const QRegularExpression &rootPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((\d+sqrt\d+/\d+|sqrt\d+/\d+|\d*rt\d+/\d+|\d+sqrt\d+|sqrt\d+|\d*rt\d+))"));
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

} // namespace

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
                int documentLength)
{
    const auto found = find(rootPattern(), window, windowStart, documentLength);
    if (!found) {
        return false;
    }
    applyEmbed(controller, found->position, found->length, kRootEmbed,
               QJsonObject{{QStringLiteral("raw"), found->match.captured(0)}}, documentLength);
    return true;
}

bool handleBonds(const QString &, int, richtext::Controller &controller, int documentLength)
{
    const int caret = controller.selection().base;
    if (caret <= 0 || caret > documentLength) {
        return false;
    }
    const int taken = std::min(caret, 3);
    const QString before = controller.plainText().mid(caret - taken, taken);
    if (before.endsWith(QStringLiteral("<->"))) {
        controller.replaceText(caret - 3, 3, QStringLiteral("↔"),
                               richtext::Selection::collapsed(caret - 2));
        return true;
    }
    if (before.endsWith(QStringLiteral("->"))) {
        controller.replaceText(caret - 2, 2, QStringLiteral("→"),
                               richtext::Selection::collapsed(caret - 1));
        return true;
    }
    if (before.size() < 3) {
        return false;
    }
    const auto isAsciiLetterOrDigit = [](QChar c) {
        return c.unicode() < 128 && c.isLetterOrNumber();
    };
    if (!isAsciiLetterOrDigit(before.at(0)) || !isAsciiLetterOrDigit(before.at(2))) {
        return false;
    }
    QString bond;
    switch (before.at(1).unicode()) {
    case u'-':
        bond = QStringLiteral("–");
        break;
    case u'=':
        bond = QStringLiteral("≡");
        break;
    case u'#':
        bond = QStringLiteral("≣");
        break;
    default:
        return false;
    }
    controller.replaceText(caret - 2, 1, bond, richtext::Selection::collapsed(caret));
    return true;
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

bool formatAroundCaret(richtext::Controller &controller, bool bonds)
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
    for (Handler handler : {handleSuperscript, handleSubscript, handleFraction, handleRoot}) {
        if (handler(window, start, controller, documentLength)) {
            return true;
        }
    }
    return bonds && handleBonds(window, start, controller, documentLength);
}

LiveFormatter::LiveFormatter(OneShotTimerFactory timers, QObject *parent)
    : QObject(parent)
    , m_timer(timers ? timers() : makeEventLoopTimer())
{}

LiveFormatter::~LiveFormatter() = default;

void LiveFormatter::formatIfEnabled(richtext::Controller *controller,
                                    richtext::FocusNode *focusNode)
{
    if (!m_autoFormat || !controller || !controller->selection().isCollapsed()) {
        return;
    }
    if (m_focusTest && (!focusNode || !focusNode->hasFocus())) {
        return;
    }
    formatLive(controller);
}

void LiveFormatter::formatLive(richtext::Controller *controller)
{
    m_timer->cancel();
    m_timer->start(kFormatDelay,
                   [target = QPointer<richtext::Controller>(controller), bonds = m_bonds] {
                       if (target) {
                           formatAroundCaret(*target, bonds);
                       }
                   });
}

bool LiveFormatter::isPending() const
{
    return m_timer->isPending();
}

void LiveFormatter::cancel()
{
    m_timer->cancel();
}
