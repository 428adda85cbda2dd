#pragma once

#include "class_services/assignment_records.h"
#include "large_screens/review_and_preview/p_preview_essay_list.h"
#include "large_screens/review_and_preview/review_essay.h"
#include "large_screens/review_and_preview/review_essay_list_page.h"

#include <QList>

// The essay question of an assignment as the essay pages show it (its marks as the score).
EssayQuestion essayQuestionOf(const AssignmentQuestion &question);
AnsweredEssayquestion answeredEssayOf(const AnsweredAssignmentQuestion &answered);

// "ASSIGNMENT PREVIEW": the teacher's read-only look at the essay questions of an assignment,
// one card per question with its marks; "View Full Question" shows it whole. Without
// questions it shows "Nothing here" under the same title.
class PPreviewAssignmentList final : public PPreviewEssayList
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PPreviewAssignmentList)

public:
    explicit PPreviewAssignmentList(const QList<AssignmentQuestion> &questions,
                                    QWidget *parent = nullptr);
};

// "ASSIGNMENT REVIEW": the student's list of the questions of a submitted essay assignment,
// numbered; "View Assignment" opens the question with the student's own answer
// (ReviewAssignment). Without questions it shows "Nothing here" under "REVIEW ASSIGNMENT".
class ReviewAssignmentListPage final : public ReviewEssayListPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewAssignmentListPage)

public:
    explicit ReviewAssignmentListPage(const QList<AnsweredAssignmentQuestion> &answers,
                                      QWidget *parent = nullptr);
};

// "REVIEW ASSIGNMENT": one question of a submitted essay assignment with the student's answer,
// read-only.
class ReviewAssignment final : public ReviewEssay
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewAssignment)

public:
    explicit ReviewAssignment(const AnsweredAssignmentQuestion &answered,
                              QWidget *parent = nullptr);
};
