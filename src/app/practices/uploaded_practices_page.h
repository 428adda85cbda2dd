#pragma once

#include "lists/uploaded_list.h"

// "UPLOADED PRACTICES": the practices the teacher has published, read from the backend at every
// opening and by the refresh button, with a search. Per practice: a read-only view of its
// questions, its access key and password, and removal from the backend (students' copies stay
// on their machines). Nothing is kept locally.
class UploadedPracticesPage final : public UploadedList<Assignment>
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadedPracticesPage)

public:
    explicit UploadedPracticesPage(QWidget *parent = nullptr);
    UploadedPracticesPage(ScreenTimerFactory timers, QWidget *parent = nullptr);
    ~UploadedPracticesPage() override;

    // query, lower-cased, is part of the name in lower case, of "objective" or of "practice"
    // (so "prac" finds every practice). An empty query matches.
    static bool practiceMatchesSearch(const Assignment &practice, const QString &query);

    const QList<Assignment> &practices() const { return loaded(); }
    QList<Assignment> filteredPractices() const { return filtered(); }
};
