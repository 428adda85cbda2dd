#pragma once

#include "class_services/taken_exam.h"
#include "marking/marking_overview.h"

// "ESSAY QUESTION": the marking overview (MarkingOverview) of one student's essay answers to
// one uploaded exam, kept in the "submissions" row. Its back arrow hands back the MarkedEssay.
class MarkEssayList final : public MarkingOverview
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkEssayList)

public:
    // answers: the student's essay answers, given only when the row has no marking yet.
    MarkEssayList(const std::optional<QList<AnsweredEssayquestion>> &answers, QString submittedBy,
                  QString studentId, QString examId, QWidget *parent = nullptr);
    ~MarkEssayList() override;

    MarkedEssay marking() const;
    // "Mark Essay" of the card at index.
    QCoro::Task<> markEssay(int index) { return markEntry(index); }

protected:
    QWidget *makeMarkingPage(const Marking &marking, int index, const QString &submittedBy,
                             const QString &itemId) override;
};
