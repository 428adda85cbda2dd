#pragma once

#include "class_services/taken_exam.h"
#include "marking/marking_page.h"

// "MARK ESSAY": the marking page (MarkingPage) of one answer of a student's essay part. Its
// back arrow hands back the MarkedEssay with whatever its saves put in.
class MarkEssay final : public MarkingPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkEssay)

public:
    // index: the position in marking of the entry to mark.
    MarkEssay(const MarkedEssay &marking, int index, QString submittedBy, QString examId,
              QWidget *parent = nullptr);
    ~MarkEssay() override;

    MarkedEssay marking() const;
};
