#pragma once

// Every named route of the application with an argument its page opens with, the class of that
// page and the title of its top bar (empty for the account screens, which have none).

#include "class_services/assignment_records.h"
#include "class_services/taken_exam.h"
#include "routes.h"

#include <QString>
#include <QVariant>

#include <vector>

inline Exam sampleExam()
{
    Exam exam;
    exam.name = QStringLiteral("Physics 1");
    exam.duration = 45;
    return exam;
}

struct RouteRow
{
    QString name;
    const char *pageClass;
    QVariant argument; // invalid: the route takes none
    QString title;
};

inline std::vector<RouteRow> routeRows()
{
    const QVariant exam = QVariant::fromValue(sampleExam());
    TakenExam taken;
    taken.examName = QStringLiteral("Physics 1");
    Answer answer;
    answer.useranswer = QStringLiteral("B");
    Question question;
    question.question = QStringLiteral("{}");
    AnsweredAssignment answered;
    answered.name = QStringLiteral("algebra drill");
    answered.objectiveAnswers = QList<ObjAnsweredAssignmentQuestion>{{}};
    Assignment assignment;
    assignment.objectiveQuestions = QList<ObjAssignmentQuestion>{{}};
    assignment.name = QStringLiteral("Algebra");
    AnsweredAssignmentQuestion answeredEssay;
    answeredEssay.assignmentQuestion.question = QStringLiteral("{}");
    answeredEssay.assignmentQuestion.marksAvailable = 5;
    PracticeAttemptEntry attempt;
    attempt.timestamp = *DateTime::fromLocal(2025, 3, 5, 9, 30);
    using namespace Routes;
    return {
        {signInGate, "AuthWrapper", {}, {}},
        {timeError, "TimeErrorPage", {}, {}},
        {home, "HomeLarge", {}, "Tundro"},
        {login, "Login", {}, {}},
        {signup, "Signup", {}, {}},
        {profile, "Profile", {}, "PROFILE"},
        {createExam, "CreateExamLarge", {}, "CREATE EXAM"},
        {createEssayQuestions, "CreateEssayQuestionsLarge", exam, "CREATE ESSAY QUESTIONS"},
        {createQuestions, "CreateQuestionsLarge", exam, "CREATE OBJECTIVE QUESTIONS"},
        {myTests, "Mytests", {}, "MY EXAMS"},
        {takenTests, "Takentests", {}, "TAKEN EXAMS"},
        {downloadedTests, "Downloadedtests", {}, "DOWNLOADED EXAMS"},
        {finish, "FinishExamLarge", exam, "FINISH"},
        {takeTest, "Taketest",
         QVariant::fromValue(TaketestArguments{sampleExam(), QStringLiteral("S-17")}), "TAKE EXAM"},
        {submit, "SubmitLarge", QVariant::fromValue(taken), "SUBMIT"},
        {createEssayOnlyTest, "CreateEssayOnly", {}, "CREATE ESSAY-ONLY EXAM"},
        {reviewTest, "ReviewExamLarge", QVariant::fromValue(QList<Answer>{answer}), "REVIEW EXAM"},
        {preview, "PreviewLarge", QVariant::fromValue(QList<Question>{question}), "PREVIEW EXAM"},
        {createEssay, "CreateEssayLarge", exam, "CREATE ESSAY"},
        {checkInbox, "CheckInboxPage",
         QVariant::fromValue(
             CheckInboxArguments{QStringLiteral("a@school.test"), QStringLiteral("secret")}),
         "CHECK YOUR INBOX"},
        {uploadExam, "UploadExamPage", exam, "Upload Exam"},
        {downloadExams, "RetrieveExamPage", {}, "RETRIEVE EXAM"},
        {takeEssayPage, "TakeEssayPageLarge", QVariant::fromValue(QStringLiteral("exam-1")),
         "ESSAY EXAM"},
        {retrieveExam, "RetrieveExamPage", {}, "RETRIEVE EXAM"},
        {pendingSubmissions, "PendingSubmissionsPage", {}, "PENDING SUBMISSIONS"},
        {recycleBin, "RecycleBinPage", {}, "RECYCLE BIN"},
        {takeAssObj, "TakeAssObj", QVariant::fromValue(answered), "Algebra drill"},
        {previewObjAssignment, "PreviewObjAssignment", QVariant::fromValue(assignment),
         "PREVIEW ASSIGNMENT"},
        {reviewObjAssignment, "ReviewObjAssignment", QVariant::fromValue(answered),
         "REVIEW ASSIGNMENT"},
        {reviewPracticeObj, "ReviewPracticeObj",
         QVariant::fromValue(ReviewPracticeObjArguments{assignment, attempt}),
         QStringLiteral("Algebra — Wed, Mar 5 2025 • 9:30 AM")},
        {takePracticeObj, "TakePracticeObj", QVariant::fromValue(assignment), "Algebra"},
        {uploadPracticePage, "UploadPracticePage", QVariant::fromValue(assignment),
         "UPLOAD PRACTICE"},
        // Without a stored record, and without questions, the essay screens show their empty
        // pages under their titles.
        {takeAssigments, "TakeAssigments", QVariant::fromValue(QStringLiteral("a-1")),
         "ANSWER ESSAY ASSIGNMENT"},
        {takeNormalAssLargePage, "TakeNormalAssLargePage",
         QVariant::fromValue(TakeNormalAssLargePageArguments{0, QStringLiteral("a-1")}), "EDITOR"},
        {pPreviewAssignmentList, "PPreviewAssignmentList",
         QVariant::fromValue(QList<AssignmentQuestion>{}), "ASSIGNMENT PREVIEW"},
        // The student's essay review shows its answers under a bar of its own colours.
        {reviewAssignmentListPage, "ReviewAssignmentListPage",
         QVariant::fromValue(QList<AnsweredAssignmentQuestion>{answeredEssay}),
         "ASSIGNMENT REVIEW"},
        {viewMarkedAssignmentList, "ViewMarkedAssignmentList",
         QVariant::fromValue(MarkedAssignment{}), "ASSIGNMENT REVIEW"},
        {viewAssSubmisions, "ViewAssSubmisions", QVariant::fromValue(QStringLiteral("a-1")),
         "ASSIGNMENT SUBMISSIONS"},
    };
}
