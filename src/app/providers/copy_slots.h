#pragma once

#include "class_services/exam_records.h"

#include <optional>

// What Copy put aside for a later Paste: process-wide, in memory only, never stored. Each slot
// starts empty and belongs to the account signed in when it was filled: once another account's
// stores are the current ones, it is empty. A screen that takes a record from a slot gives its
// new record its own copy.

// An exam copied in an exam list, for "Paste" of the create-exam screen, which empties it once
// the paste is confirmed.
std::optional<Exam> &copiedExam();
// An essay copied in the teacher's exam list, for "Paste" of the essay-only exam screen, which
// empties it once the paste is accepted.
std::optional<Essay> &copiedEssay();
// An item copied in the objective question editor; only that editor fills and empties it.
// (The essay question editors keep their copied question in their own page, gone with it.)
std::optional<Question> &copiedQuestion();
