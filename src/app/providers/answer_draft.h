#pragma once

#include "providers/live_formatting.h"

#include "richtext/delta.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace richtext {
class Controller;
} // namespace richtext

// When an essay answer's editor keeps the text typed since the last Save (the answer's draft,
// written by the page's keeper), so that a crash loses no more than the last few seconds of
// typing and a keystroke costs no store write: quietPeriod after the typing stops, and at the
// latest longestWait after the first change not yet kept, however long the typing goes on; at
// once when the window loses the keyboard focus and whenever the page asks (keepNow: a focus loss
// of the exam window, the page hidden or closing, a forced submission starting). What "Save" and
// "Leave" settle is no longer pending (settled).
class DraftSchedule final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DraftSchedule)

public:
    static constexpr std::chrono::milliseconds quietPeriod{2000};
    static constexpr std::chrono::milliseconds longestWait{5000};

    // Follows the edits of controller and the focus of editor; keep writes the draft. Empty
    // timers are the event loop's (tests step their own).
    DraftSchedule(richtext::Controller *controller, QWidget *editor, OneShotTimerFactory timers,
                  std::function<void()> keep, QObject *parent);
    ~DraftSchedule() override;

    // An edit not kept yet.
    bool isPending() const { return m_pending; }
    // Keeps what is pending, now.
    void keepNow();
    // The text as it stands was saved or dropped: nothing is pending.
    void settled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void edited();

    std::function<void()> m_keep;
    std::unique_ptr<OneShotTimer> m_quiet;
    std::unique_ptr<OneShotTimer> m_longest;
    bool m_pending = false;
};

// Loads into controller the answer as saved and, over it, the draft when there is one, with the
// caret at the end; gives the document of the answer as saved (the page's saved baseline).
richtext::Delta loadAnswerAndDraft(richtext::Controller &controller, const QString &answer,
                                   const std::optional<QString> &draft);

// What the answer editor says when it opens on text kept as typed after the last Save: the
// editor closed before its Save or "Leave" (a crash, for one).
QString recoveredDraftText();
