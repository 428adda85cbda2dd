#pragma once

#include "class_services/exam_records.h"
#include "large_screens/placeholder_page.h"

// Not built yet: the page "REVIEW EXAM" with its title only.
class ReviewExamLarge final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewExamLarge)

public:
    explicit ReviewExamLarge(QList<Answer> answers, QWidget *parent = nullptr);

    const QList<Answer> &answers() const { return m_answers; }

private:
    QList<Answer> m_answers;
};
