#pragma once

#include "class_services/taken_exam.h"
#include "utils/screen_timer.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class BusyOverlay;
class ExpandableCard;
class ExpandableCardList;
class ListScaffold;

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
class Takentests final : public QWidget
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

    QList<TakenExam> filteredExams() const { return m_listed; }
    SortKey sortKey() const { return m_sortKey; }
    void setSortKey(SortKey key);
    ListScaffold *scaffold() const { return m_scaffold; }
    ExpandableCardList *cards() const { return m_cards; }
    bool isLoading() const { return m_loading; }
    // The layer that blocks the page while the essay feedback is looked up.
    BusyOverlay *loadingOverlay() const { return m_overlay; }

    // The review of a released record: asks which part when it has both.
    QCoro::Task<> handleReviewNavigation(TakenExam exam);
    // "Essay Feedback": the marked essay of examId for the signed-in student, when marked.
    QCoro::Task<> startFeedback(TakenExam exam);
    QCoro::Task<> deleteExam(TakenExam exam);
    QCoro::Task<> confirmAndBulkDelete();

private:
    void rebuild();
    void fillCard(ExpandableCard *card, const TakenExam &exam, const DateTime &now);
    QWidget *buildBody(const TakenExam &exam, const DateTime &now);
    enum class MenuEntry { Review, EssayFeedback, Delete };
    void menuChosen(const TakenExam &exam, MenuEntry entry);
    QCoro::Task<> push(QString examId, QString userId);
    void setLoading(bool loading, const QString &examId = {});
    void openPage(QWidget *page);

    TakentestsSetup m_setup;
    SortKey m_sortKey = SortKey::Date;
    QList<TakenExam> m_listed;
    bool m_loading = false;
    QString m_loadingId;
    ListScaffold *m_scaffold = nullptr;
    ExpandableCardList *m_cards = nullptr;
    BusyOverlay *m_overlay = nullptr;
};
