#pragma once

#include "class_services/assignment_records.h"
#include "lists/list_dialogs.h"
#include "utils/screen_timer.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class ListScaffold;

// "UPLOADED PRACTICES": the practices the teacher has published, read from the backend at every
// opening and by the refresh button, with a search. Per practice: a read-only view of its
// questions, its access key and password, and removal from the backend (students' copies stay
// on their machines). Nothing is kept locally.
class UploadedPracticesPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadedPracticesPage)

public:
    static constexpr std::chrono::seconds removeLimit{12};

    explicit UploadedPracticesPage(QWidget *parent = nullptr);
    UploadedPracticesPage(ScreenTimerFactory timers, QWidget *parent = nullptr);
    ~UploadedPracticesPage() override;

    // query, lower-cased, is part of the name in lower case, of "objective" or of "practice"
    // (so "prac" finds every practice). An empty query matches.
    static bool practiceMatchesSearch(const Assignment &practice, const QString &query);

    ListScaffold *scaffold() const { return m_scaffold; }
    bool isLoading() const { return m_loading; }
    const QList<Assignment> &practices() const { return m_practices; }
    QList<Assignment> filteredPractices() const;

    // Reads the list again; a failure keeps what was listed and tells the message.
    QCoro::Task<> load();
    void viewPractice(const Assignment &practice);
    QCoro::Task<> viewAccessInfo(Assignment practice);
    // "Remove from Upload".
    QCoro::Task<> deletePractice(Assignment practice);

private:
    void rebuild();
    void openCreateAssignment();

    bool m_loading = true;
    QList<Assignment> m_practices;
    ProgressDialog m_spinner;
    ListScaffold *m_scaffold = nullptr;
};
