/*
 * Fits the general marking overview to exams, turning essay answers into a new marking and
 * converting markings back to MarkedEssay.
 */
#include "marking/mark_essay_list.h"

#include "marking/mark_essay.h"

namespace {

std::optional<Marking> newMarkingOf(const std::optional<QList<AnsweredEssayquestion>> &answers)
{
    // Absent answers give no marking at all, while an empty list still gives a new one.
    return answers ? std::optional<Marking>(newMarking(*answers)) : std::nullopt;
}

} // namespace

MarkEssayList::MarkEssayList(const std::optional<QList<AnsweredEssayquestion>> &answers,
                             QString submittedBy, QString studentId, QString examId,
                             QWidget *parent)
    : MarkingOverview(examMarkingKind(), newMarkingOf(answers), std::move(submittedBy),
                      std::move(studentId), std::move(examId), parent)
{}

MarkEssayList::~MarkEssayList() = default;

MarkedEssay MarkEssayList::marking() const
{
    return markedEssayOf(markingSheet());
}

QWidget *MarkEssayList::makeMarkingPage(const Marking &marking, int index,
                                        const QString &submittedBy, const QString &itemId)
{
    // Created without a parent, so whoever calls this has to take the page over.
    return new MarkEssay(markedEssayOf(marking), index, submittedBy, itemId);
}
