#pragma once

#include "class_services/exam_records.h"
#include "lists/exam_onboarding.h"
#include "utils/screen_timer.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

class ExpandableCard;
class ExpandableCardList;
class ListScaffold;

// What the downloaded-exams list needs besides the stores: its clock, its timers (the 10-second
// refresh and the long press), how the checklist opens settings panes, and how an attempt takes
// over the list's place. Empty hand-overs open the routes "/taketest" and "/takeessaypage".
struct DownloadedtestsSetup
{
    LocalClock now = localNow;
    ScreenTimerFactory timers = qtScreenTimers();
    SettingsLauncher settings = SettingsLauncher::system();
    std::function<QWidget *(const Exam &exam, const QString &studentId)> makeRunner;
    std::function<QWidget *(const QString &examId)> makeEssayPage;
};

// "DOWNLOADED EXAMS": the exams the student retrieved and has not taken yet, from the encrypted
// downloaded-exams store, one expandable card each with its status by the clock (upcoming,
// available now, expired), its schedule and content. The page lists the store again every 10
// seconds, updating the cards in place (their expansion, the scroll position and the keyboard's
// focus stay), though not while a menu is open. From a
// card the student starts an attempt (clock check, time window, checklist, exam password, the
// clock and the window once more, then the exam runner or the essay page in the list's place),
// views its details or removes the
// download (until 24 hours after the start).
class Downloadedtests final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Downloadedtests)

public:
    static constexpr std::chrono::seconds refreshInterval{10};
    // A download may be removed until this long after the exam's start.
    static constexpr qint64 removalWindowUsecs = 86'400'000'000;

    struct Status
    {
        QString label; // "Expired", "Available Now", "Upcoming"
        QColor color;
        QString button; // "Exam Window Elapsed", "Start Exam Now", "Check Availability"
        bool canStart = false;
        bool elapsed = false;
    };

    explicit Downloadedtests(QWidget *parent = nullptr);
    Downloadedtests(DownloadedtestsSetup setup, QWidget *parent = nullptr);
    ~Downloadedtests() override;

    // "Obj only", "Obj & Essay", "Essay Only" or ".....".
    static QString typeLabel(const Exam &exam);
    static Status statusAt(const Exam &exam, const DateTime &t);
    // query (lower-cased, not trimmed) is part of the name, the type label, the start time of
    // day or the start date ("EEEE, MMMM d, y"); an empty query matches everything.
    static bool examMatchesSearch(const Exam &exam, const QString &query);
    // The answer to a start before the window: "TOO EARLY. Starts in <n> <unit>".
    static QString tooEarlyText(qint64 usecsLeft);
    // Whether the download may still be removed at t.
    static bool canRemoveAt(const Exam &exam, const DateTime &t);

    QList<Exam> filteredExams() const { return m_listed; }
    ListScaffold *scaffold() const { return m_scaffold; }
    ExpandableCardList *cards() const { return m_cards; }
    // Lists the store again (the refresh does it every 10 seconds).
    void rebuild();

    // The start of an attempt from a card.
    QCoro::Task<> check(Exam exam);
    // The details dialog of an exam.
    void showExamDetailsDialog(const Exam &exam);
    // "Remove Download" of a card's menu.
    QCoro::Task<> removeDownload(Exam exam);
    QCoro::Task<> confirmAndBulkDelete();

private:
    // The 10-second refresh: rebuild, unless a menu is open.
    void refresh();
    void fillCard(ExpandableCard *card, const Exam &exam, const DateTime &now);
    QWidget *buildBody(const Exam &exam, const DateTime &now);
    QCoro::Task<bool> askExamPassword(Exam exam);
    void startAttempt(const Exam &exam);
    // The essay-only start: files the attempt in the taken exams and, awaited, in the in-progress
    // store; the download goes only once the in-progress store holds the attempt.
    QCoro::Task<> takeEssayOnly(Exam exam);
    void showTips();
    void openRetrieval();

    DownloadedtestsSetup m_setup;
    QList<Exam> m_listed;
    ListScaffold *m_scaffold = nullptr;
    ExpandableCardList *m_cards = nullptr;
    std::unique_ptr<ScreenTimer> m_refresh;
    // The start check that runs (one at a time).
    bool m_checking = false;
};
