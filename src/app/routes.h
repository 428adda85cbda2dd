#pragma once

#include "class_services/assignment_records.h"
#include "class_services/exam_records.h"
#include "db_services/practice_attempts.h"

#include "ui/route_table.h"

#include <QString>

// The named routes of the application. A route whose page takes an argument requires it as
// QVariant::fromValue of the listed type; another type fails to build.
namespace Routes {

inline const QString signInGate = QStringLiteral("/");           // no argument
inline const QString home = QStringLiteral("/home");             // no argument
inline const QString login = QStringLiteral("/login");           // no argument
inline const QString signup = QStringLiteral("/signup");         // no argument
inline const QString profile = QStringLiteral("/profile");       // no argument
inline const QString createExam = QStringLiteral("/createexam"); // no argument
inline const QString createEssayQuestions = QStringLiteral("/create_essay_questions"); // Exam
inline const QString createQuestions = QStringLiteral("/createquestions");             // Exam
inline const QString myTests = QStringLiteral("/mytests");        // no argument
inline const QString takenTests = QStringLiteral("/takentests");  // no argument
inline const QString downloadedTests = QStringLiteral("/dtests"); // no argument
inline const QString finish = QStringLiteral("/finish");          // Exam
inline const QString takeTest = QStringLiteral("/taketest");      // TaketestArguments
inline const QString submit = QStringLiteral("/submit");          // TakenExam
inline const QString createEssayOnlyTest = QStringLiteral("/create_essay_only_test"); // none
inline const QString reviewTest = QStringLiteral("/reviewtest");          // QList<Answer>
inline const QString preview = QStringLiteral("/preview");                // QList<Question>
inline const QString createEssay = QStringLiteral("/create_essay");       // Exam
inline const QString checkInbox = QStringLiteral("/check-inbox");         // CheckInboxArguments
inline const QString uploadExam = QStringLiteral("uploadexam");           // Exam
inline const QString downloadExams = QStringLiteral("downloadexams");     // no argument
inline const QString takeEssayPage = QStringLiteral("/takeessaypage");    // exam id, QString
inline const QString retrieveExam = QStringLiteral("/retrieveexam");      // no argument
inline const QString pendingSubmissions = QStringLiteral("/psubmisions"); // no argument
inline const QString recycleBin = QStringLiteral("/recycle-bin");         // no argument
// The assignment and practice screens that open with their records.
inline const QString takeAssObj = QStringLiteral("/takeassobj"); // AnsweredAssignment
inline const QString previewObjAssignment = QStringLiteral("/previewobjassignment"); // Assignment
inline const QString reviewObjAssignment =
    QStringLiteral("/reviewobjassignment"); // AnsweredAssignment
inline const QString reviewPracticeObj =
    QStringLiteral("/reviewpracticeobj"); // ReviewPracticeObjArguments
inline const QString takePracticeObj = QStringLiteral("/takepracticeobj"); // Assignment
// The opener's copy of an objective assignment, to publish as a practice.
inline const QString uploadPracticePage = QStringLiteral("/uploadpractice"); // Assignment
// The essay assignment screens.
inline const QString takeAssigments = QStringLiteral("/takeassigments"); // assignment id
inline const QString takeNormalAssLargePage =
    QStringLiteral("/takenormalasslargepage"); // TakeNormalAssLargePageArguments
inline const QString pPreviewAssignmentList =
    QStringLiteral("/ppreviewassignmentlist"); // QList<AssignmentQuestion>
inline const QString reviewAssignmentListPage =
    QStringLiteral("/reviewassignmentlistpage"); // QList<AnsweredAssignmentQuestion>
// The student's view of a released essay assignment marking.
inline const QString viewMarkedAssignmentList =
    QStringLiteral("/viewmarkedassignmentlist"); // MarkedAssignment
// The notice that the device clock is wrong; it closes itself once the clock is right again.
inline const QString timeError = QStringLiteral("/timeerror"); // no argument
// The teacher's list of the submissions of an uploaded assignment.
inline const QString viewAssSubmisions = QStringLiteral("/viewasssubmisions"); // assignment id

} // namespace Routes

// The one argument of "/taketest": the exam to take and the student's identifier.
struct TaketestArguments
{
    Exam exam;
    QString studentId;
};

// The one argument of "/check-inbox": the address the confirmation went to and the password
// the account was made with (to sign in once the address is confirmed).
struct CheckInboxArguments
{
    QString email;
    QString password;
};

// The argument of "/reviewpracticeobj": the practice and one of its attempts.
struct ReviewPracticeObjArguments
{
    Assignment practice;
    PracticeAttemptEntry attempt;
};

// The argument of "/takenormalasslargepage": the question's position among the essay answers
// and the assignment's id in the downloaded-assignments store.
struct TakeNormalAssLargePageArguments
{
    int questionIndex = 0;
    QString assignmentId;
};

// The 37 named routes.
RouteTable appRoutes();
