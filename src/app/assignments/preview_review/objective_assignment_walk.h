#pragma once

#include "class_services/assignment_records.h"
#include "providers/objective_walk_view.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// What the screens that walk an objective assignment or practice share of the walking view
// (the answering screens of assignments and practices, the preview and review of assignments,
// the replay of a practice attempt): one entry per item of the list, sections included and shown
// like questions, with the four options A to D; the question's own instruction never shows in
// the card.

// The option letters of assignments and practices, in row order.
const QStringList &assignmentOptionLetters();

WalkEntry assignmentWalkEntry(const ObjAssignmentQuestion &question);
QList<WalkEntry> assignmentWalkEntries(const QList<ObjAssignmentQuestion> &questions);
QList<WalkEntry> assignmentWalkEntries(const QList<ObjAnsweredAssignmentQuestion> &answers);

// "Question " + the number of "normal" entries up to index + separator + their total
// (" of " on most screens, " / " on the replay).
QString assignmentQuestionLine(const QList<WalkEntry> &entries, int index,
                               const QString &separator = QStringLiteral(" of "));
// The badge of the question card: "Question " + the number of "normal" entries up to index.
QString assignmentQuestionBadge(const QList<WalkEntry> &entries, int index);

// Sets the question line (left of the position line) and the badge of setup over entries.
void numberAssignmentWalk(WalkSetup &setup, std::shared_ptr<const QList<WalkEntry>> entries,
                          const QString &separator = QStringLiteral(" of "));

// Whether a chosen letter means that nothing was chosen: "F" or a blank text.
bool isLeftOpen(const QString &letter);

// The set-up the screens start from: the four letters, sections shown like questions, no
// instruction in the card, the image in a box framed in `extra`; the screens add their texts,
// looks, cells, keys and ends.
WalkSetup assignmentWalkSetup();
