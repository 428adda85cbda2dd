#include "marking/view_marked_essay.h"

ViewMarkedEssay::ViewMarkedEssay(const MarkedEssayQuestion &question, QWidget *parent)
    : MarkedAnswerView(examMarkingKind(), markingEntryOf(question), parent)
{
}

ViewMarkedEssay::~ViewMarkedEssay() = default;

ViewMarkedEssayList::ViewMarkedEssayList(const MarkedEssay &markedEssay, QWidget *parent)
    : MarkedAnswersList(examMarkingKind(), markingOf(markedEssay), parent)
{
}

ViewMarkedEssayList::~ViewMarkedEssayList() = default;

QWidget *ViewMarkedEssayList::makeAnswerPage(const MarkingEntry &entry)
{
    return new ViewMarkedEssay(markedEssayQuestionOf(entry));
}
