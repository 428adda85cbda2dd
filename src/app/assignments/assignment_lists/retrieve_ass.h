#pragma once

#include "class_services/assignment_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class RetrievalForm;

// "DOWNLOAD ASSIGNMENT": the student types the access key and password of an uploaded
// assignment; the assignment is fetched (the server compares both and hands it out only while
// its due date is ahead), turned into an empty answer sheet and kept in the
// downloaded-assignments store under the assignment's server id. The page closes on success.
class RetrieveAss final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RetrieveAss)

public:
    explicit RetrieveAss(QWidget *parent = nullptr);

    RetrievalForm *form() const { return m_form; }

    // The download, run by "Download assignment".
    QCoro::Task<> retrieveAssignment();

    // The empty answer sheet of a fetched assignment, for the signed-in profile: every answer
    // empty and unanswered, no submission time.
    static AnsweredAssignment convert(const Assignment &assignment);
    // One unanswered answer per question, in order; none for an absent or empty list.
    static std::optional<QList<AnsweredAssignmentQuestion>>
    convertAns(const std::optional<QList<AssignmentQuestion>> &questions);
    static std::optional<QList<ObjAnsweredAssignmentQuestion>>
    convertObjAns(const std::optional<QList<ObjAssignmentQuestion>> &questions);

private:
    RetrievalForm *m_form = nullptr;
};
