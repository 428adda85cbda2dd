#pragma once

#include "class_services/exam_records.h"
#include "providers/objective_walk_view.h"

#include <QList>

#include <memory>

// What the exam preview and the exam review share of the walking view: one entry per item of
// an exam's question list (sections included), the position line ("Question 3 of 10" or
// "Section 2 of 2", "Total Questions: 12"), the badge, four or five option rows (five when the
// question has option E), the instruction card of a question, the section view, and the
// question numbers of the grid.
class ObjectiveExamWalk
{
public:
    explicit ObjectiveExamWalk(QList<Question> questions);

    const QList<Question> &questions() const { return *m_questions; }
    QList<WalkEntry> entries() const;
    // The setup both pages start from; the pages add their headings, option looks and cells.
    WalkSetup setup(WalkSetup::InstructionPlace instructionPlace) const;

    // The grid label of a "normal" entry: its number among the "normal" entries, from 1.
    QString questionNumber(int index) const;

private:
    std::shared_ptr<const QList<Question>> m_questions;
    std::shared_ptr<const QList<WalkEntry>> m_entries;
};

WalkEntry walkEntryOf(const Question &question);
