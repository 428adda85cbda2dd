#include "marking/view_marked_essay_list.h"

#include "marking/view_marked_essay.h"

ViewMarkedEssayList::ViewMarkedEssayList(const MarkedEssay &markedEssay, QWidget *parent)
    : MarkedAnswersList(examMarkingKind(), markingOf(markedEssay), parent)
{}

ViewMarkedEssayList::~ViewMarkedEssayList() = default;

QWidget *ViewMarkedEssayList::makeAnswerPage(const MarkingEntry &entry)
{
    return new ViewMarkedEssay(markedEssayQuestionOf(entry));
}
