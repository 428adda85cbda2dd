#pragma once

#include "lists/taken_list.h"

// What the taken-exams list needs besides the store and the backend client: its clock, its
// timers (the long press) and how the marked essay is shown (empty: the marked-essay viewer).
struct TakentestsSetup
{
    LocalClock now = localNow;
    ScreenTimerFactory timers = qtScreenTimers();
    std::function<QWidget *(const MarkedEssay &marked)> makeMarkedEssayViewer;
};

// "TAKEN EXAMS": the attempts made on this device, from the taken-exams store, as expandable
// cards. Each tells whether the objective result has been released (strictly after its release
// time), its score once it has, and leads to the objective review, the essay answers and the
// teacher's marked essay (two reads of the student's own submission row, while an overlay
// blocks the page). Records are searched, sorted, selected and deleted on this device only.
class Takentests final : public TakenList<TakenExam>
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Takentests)

public:
    enum class SortKey { Date, Score };

    // The figures of the objective part; only "normal" entries count.
    struct Counts
    {
        qsizetype total = 0;
        qsizetype attempted = 0;
        qsizetype skipped = 0;
        // score / total as "<n.n>%", "N/A" without any "normal" entry.
        QString percentage;
    };

    explicit Takentests(QWidget *parent = nullptr);
    Takentests(TakentestsSetup setup, QWidget *parent = nullptr);
    ~Takentests() override;

    static Counts countsOf(const TakenExam &exam);
    static bool isReleased(const TakenExam &exam, const DateTime &now);
    // "Available now", "Available in <n> hour(s)" or "Available in <n> day(s)".
    static QString formatCountdown(const DateTime &release, const DateTime &now);
    static bool examMatchesSearch(const TakenExam &exam, const QString &query);

    QList<TakenExam> filteredExams() const { return listed(); }
    SortKey sortKey() const { return SortKey(sort()); }
    void setSortKey(SortKey key) { setSort(int(key)); }
    bool isLoading() const { return isChecking(); }
    // The layer that blocks the page while the essay feedback is looked up.
    ListBusyOverlay *loadingOverlay() const { return busyOverlay(); }

    // The review of a released record: asks which part when it has both.
    QCoro::Task<> handleReviewNavigation(TakenExam exam);
    // "Essay Feedback": the marked essay of examId for the signed-in student, when marked.
    QCoro::Task<> startFeedback(TakenExam exam) { return checkMarking(std::move(exam)); }
    QCoro::Task<> deleteExam(TakenExam exam) { return deleteItem(std::move(exam)); }
};
