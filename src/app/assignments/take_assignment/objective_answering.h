#pragma once

#include "class_services/assignment_records.h"

#include <QList>
#include <QString>

struct GridCell;
struct OptionLook;

// What the two screens on which a student answers an objective list share (the downloaded
// assignment, the practice attempt): the letter keys, the answered count, the highlighted row
// and the grid cells.

// The option a key chooses: A to D give 0 to 3 (with or without Shift, never with Ctrl, Alt or
// Meta); any other key -1.
int optionOfLetterKey(int key, Qt::KeyboardModifiers modifiers);
// The option a stored letter stands for: "A" to "D" give 0 to 3, any other text -1.
int optionOfLetter(const QString &letter);
// The row of an answering screen: `accent` frame and circle with a white letter when it is the
// chosen one, a grey frame and a white circle with a black letter otherwise.
OptionLook answeringOptionLook(bool selected);
// The number of questions among the answers (section headers are none).
qsizetype questionCount(const QList<ObjAnsweredAssignmentQuestion> &answers);
// "Answered: " + the questions answered + "/" + the questions.
QString answeredLine(const QList<ObjAnsweredAssignmentQuestion> &answers);
// A grid cell of an answering screen: the entry's position from 1, `extra` with the answered
// mark when answered and `accent` at alpha 100 otherwise, the current entry marked.
GridCell answeringGridCell(const ObjAnsweredAssignmentQuestion &answer, int index, bool current);
