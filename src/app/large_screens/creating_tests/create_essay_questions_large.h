#pragma once

#include "class_services/exam_records.h"
#include "large_screens/placeholder_page.h"

// Not built yet: the page "CREATE ESSAY QUESTIONS" with its title only.
class CreateEssayQuestionsLarge final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateEssayQuestionsLarge)

public:
    explicit CreateEssayQuestionsLarge(Exam exam, QWidget *parent = nullptr);

    const Exam &exam() const { return m_exam; }

private:
    Exam m_exam;
};
