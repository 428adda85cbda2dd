#include "marking/view_marked_essay.h"

ViewMarkedEssay::ViewMarkedEssay(const MarkedEssayQuestion &question, QWidget *parent)
    : MarkedAnswerView(examMarkingKind(), markingEntryOf(question), parent)
{}

ViewMarkedEssay::~ViewMarkedEssay() = default;
