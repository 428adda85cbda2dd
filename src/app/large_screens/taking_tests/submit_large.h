#pragma once

#include "class_services/taken_exam.h"
#include "large_screens/placeholder_page.h"

// Not built yet: the page "EXAM SUBMITTED" with its title only.
class SubmitLarge final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SubmitLarge)

public:
    explicit SubmitLarge(TakenExam takenExam, QWidget *parent = nullptr);

    const TakenExam &takenExam() const { return m_takenExam; }

private:
    TakenExam m_takenExam;
};
