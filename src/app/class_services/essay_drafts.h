#pragma once

#include "class_services/assignment_records.h"
#include "class_services/taken_exam.h"

// The text typed into an essay answer since its last Save is kept beside the answer as saved
// (the answer's draft). What ends with the copy, a send or a recovery after a crash, takes every
// draft as its answer, answered, and keeps no draft. True when there was one.
bool answerEssayDrafts(TakenExam &attempt);
bool answerEssayDrafts(AnsweredAssignment &copy);
