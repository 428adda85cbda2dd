#pragma once

#include "class_services/exam_records.h"
#include "lists/list_dialogs.h"
#include "utils/screen_timer.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class ListScaffold;
class QToolButton;

// "UPLOADED EXAMS": the exams the teacher has uploaded, read from the backend at every opening
// (summary columns only), with their status by the device clock: not started, live or past.
// From it the teacher opens an exam's submissions, previews its questions (loaded then), copies
// it, looks up its access information, and takes an exam that has not started back from the
// backend into My Exams.
class UploadedExamsPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadedExamsPage)

public:
    enum class Status { NotStarted, Live, Past };
    // The columns the list reads: no questions and no essay.
    static const QString listColumns;
    static constexpr std::chrono::seconds listLimit{25};
    static constexpr std::chrono::seconds fullExamLimit{10};
    static constexpr std::chrono::seconds removeLimit{12};

    explicit UploadedExamsPage(QWidget *parent = nullptr);
    // now gives the device's local time (status, hide-past); timers drive the long press.
    UploadedExamsPage(LocalClock now, ScreenTimerFactory timers, QWidget *parent = nullptr);
    ~UploadedExamsPage() override;

    // Live from its start (exclusive) to its end (exclusive); past from its end on.
    static Status statusAt(const Exam &exam, const DateTime &now);
    // query, lower-cased, is part of the name, the start ("MMM d, y h:mm a") or the creation
    // date ("MMM d, y"), or, for a live exam, of the word "live".
    static bool examMatchesSearch(const Exam &exam, const QString &query, const DateTime &now);
    // exams in list order that match query and, with hidePast, have not started at now.
    static QList<Exam> filterExams(const QList<Exam> &exams, const QString &query, bool hidePast,
                                   const DateTime &now);

    struct Load
    {
        QList<Exam> exams;
        // Empty when the load succeeded.
        QString error;
    };
    // The signed-in teacher's rows, newest start first; nothing (and no request) when nobody is
    // signed in. A row without a required value fails the whole load.
    static QCoro::Task<Load> fetchExams();
    // The whole row of one exam, questions and essay included.
    static QCoro::Task<std::optional<Exam>> fetchFullExam(QString id);

    ListScaffold *scaffold() const { return m_scaffold; }
    const QList<Exam> &loadedExams() const { return m_exams; }
    QList<Exam> filteredExams() const;
    bool hidePast() const { return m_hidePast; }
    void setHidePast(bool hide);

    QCoro::Task<> refresh();
    void viewSubmissions(const Exam &exam);
    QCoro::Task<> reviewExam(Exam exam);
    QCoro::Task<> reviewEssay(Exam exam);
    void copyExam(const Exam &exam);
    QCoro::Task<> viewAccessInfo(Exam exam);
    // "Remove from Upload".
    QCoro::Task<> deleteExam(Exam exam);

private:
    // The whole exam behind the spinner; nothing when the page has closed meanwhile, or when it
    // could not be loaded (failure told).
    QCoro::Task<std::optional<Exam>> loadWhole(Exam exam, QString failure);
    enum class LoadState { Loading, Failed, Loaded };
    void rebuild();
    enum class MenuEntry { ReviewObjective, ReviewEssay, Copy, AccessInfo, Submissions, Remove };
    void openMenuEntry(const Exam &exam, MenuEntry entry);

    LocalClock m_now;
    LoadState m_state = LoadState::Loading;
    QList<Exam> m_exams;
    bool m_hidePast = false;
    int m_loadGeneration = 0;
    ProgressDialog m_spinner;
    QToolButton *m_pastToggle = nullptr;
    ListScaffold *m_scaffold = nullptr;
};
