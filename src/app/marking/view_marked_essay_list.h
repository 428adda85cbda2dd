#pragma once

#include "class_services/taken_exam.h"
#include "marking/marked_answer_view.h"

// "ESSAY QUESTIONS": the student's list of the teacher's marking of an exam's essay part
// (MarkedAnswersList); "View" opens ViewMarkedEssay.
class ViewMarkedEssayList final : public MarkedAnswersList
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewMarkedEssayList)

public:
    explicit ViewMarkedEssayList(const MarkedEssay &markedEssay, QWidget *parent = nullptr);
    ~ViewMarkedEssayList() override;

    void openEssay(int index) { openEntry(index); }

protected:
    QWidget *makeAnswerPage(const MarkingEntry &entry) override;
};
