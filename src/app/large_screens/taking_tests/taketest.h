#pragma once

#include "class_services/exam_records.h"
#include "large_screens/placeholder_page.h"

// Not built yet: the page "TAKE EXAM" with its title only.
class Taketest final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Taketest)

public:
    Taketest(Exam exam, QString studentId, QWidget *parent = nullptr);

    const Exam &exam() const { return m_exam; }
    const QString &studentId() const { return m_studentId; }

private:
    Exam m_exam;
    QString m_studentId;
};
