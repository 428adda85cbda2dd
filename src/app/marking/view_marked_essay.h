#pragma once

#include "class_services/taken_exam.h"
#include "marking/marked_answer_view.h"

// "REVIEW ESSAY": one marked answer of an exam's essay part as the student sees it
// (MarkedAnswerView).
class ViewMarkedEssay final : public MarkedAnswerView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewMarkedEssay)

public:
    explicit ViewMarkedEssay(const MarkedEssayQuestion &question, QWidget *parent = nullptr);
    ~ViewMarkedEssay() override;
};
