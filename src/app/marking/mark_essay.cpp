/*
 * Fits the general marking page to exams, converting the MarkedEssay to the shared marking form
 * and back when read.
 */
#include "marking/mark_essay.h"

MarkEssay::MarkEssay(const MarkedEssay &marking, int index, QString submittedBy, QString examId,
                     QWidget *parent)
    : MarkingPage(examMarkingKind(), markingOf(marking), index, std::move(submittedBy),
                  std::move(examId), parent)
{}

MarkEssay::~MarkEssay() = default;

MarkedEssay MarkEssay::marking() const
{
    return markedEssayOf(markingSheet());
}
