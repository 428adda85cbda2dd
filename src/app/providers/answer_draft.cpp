#include "providers/answer_draft.h"

#include "richtext/controller.h"

#include <QFocusEvent>
#include <QWidget>

DraftSchedule::DraftSchedule(richtext::Controller *controller, QWidget *editor,
                             OneShotTimerFactory timers, std::function<void()> keep,
                             QObject *parent)
    : QObject(parent)
    , m_keep(std::move(keep))
{
    if (!timers) {
        timers = makeEventLoopTimer;
    }
    m_quiet = timers();
    m_longest = timers();
    // Content changes only: a caret move is nothing to keep.
    connect(controller, &richtext::Controller::documentChanged, this, &DraftSchedule::edited);
    editor->installEventFilter(this);
}

DraftSchedule::~DraftSchedule() = default;

void DraftSchedule::edited()
{
    m_pending = true;
    m_quiet->start(quietPeriod, [this] { keepNow(); });
    if (!m_longest->isPending()) {
        m_longest->start(longestWait, [this] { keepNow(); });
    }
}

void DraftSchedule::keepNow()
{
    if (!m_pending) {
        return;
    }
    settled();
    m_keep();
}

void DraftSchedule::settled()
{
    m_pending = false;
    m_quiet->cancel();
    m_longest->cancel();
}

bool DraftSchedule::eventFilter(QObject *watched, QEvent *event)
{
    // The window lost the focus (another program, a locked screen); a move inside the page (to
    // the save button, the toolbar) is no loss.
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason) {
        keepNow();
    }
    return QObject::eventFilter(watched, event);
}

richtext::Delta loadAnswerAndDraft(richtext::Controller &controller, const QString &answer,
                                   const std::optional<QString> &draft)
{
    // An unreadable answer opens empty; the controller keeps its text to be written back
    // unchanged until the student changes the answer.
    controller.loadStored(answer);
    richtext::Delta saved = controller.document();
    if (draft) {
        controller.loadStored(*draft);
    }
    controller.setCaret(controller.length() - 1);
    return saved;
}

QString recoveredDraftText()
{
    return QStringLiteral("This answer was closed without Save last time. The text you typed after "
                          "your last Save was kept and is shown here, not yet saved: press Save to "
                          "keep it, or leave without saving to discard it.");
}
