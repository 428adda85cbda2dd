#pragma once

#include "class_services/exam_records.h"

#include <QList>

// The objective score of an attempt: the "normal" answers whose letter is one of "A" to "E" and
// equals the question's correct letter. A question without a correct letter ("F") scores for
// nobody, also when it was left unanswered.
qint64 objectiveScore(const QList<Answer> &answers);
