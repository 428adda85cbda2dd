#include "routes.h"

#include "assignments/marking_assignment/view_ass_submisions.h"
#include "assignments/marking_assignment/view_marked_assignment.h"
#include "assignments/preview_review/essay_assignment_pages.h"
#include "assignments/preview_review/preview_obj_assignment.h"
#include "assignments/preview_review/review_obj_assignment.h"
#include "assignments/take_assignment/take_ass_obj.h"
#include "assignments/take_assignment/take_assigments.h"
#include "assignments/take_assignment/take_normal_ass_large_page.h"
#include "class_services/taken_exam.h"
#include "large_screens/creating_tests/create_essay_large.h"
#include "large_screens/creating_tests/create_essay_only.h"
#include "large_screens/creating_tests/create_essay_questions_large.h"
#include "large_screens/creating_tests/create_exam_large.h"
#include "large_screens/creating_tests/create_questions_large.h"
#include "large_screens/creating_tests/finish_exam_large.h"
#include "large_screens/home/home_large.h"
#include "large_screens/home/profile.h"
#include "large_screens/review_and_preview/preview_large.h"
#include "large_screens/review_and_preview/review_exam_large.h"
#include "large_screens/taking_tests/submit_large.h"
#include "large_screens/taking_tests/take_essay_page_large.h"
#include "large_screens/taking_tests/taketest.h"
#include "large_screens/time_error_page.h"
#include "lists/downloadedtests.h"
#include "lists/mytests.h"
#include "lists/pending_submissions_page.h"
#include "lists/recycle_bin_page.h"
#include "lists/retrieve_exam_page.h"
#include "lists/takentests.h"
#include "lists/upload_exam_page.h"
#include "practices/review_practice_obj.h"
#include "practices/take_practice_obj.h"
#include "practices/upload_practice_page.h"
#include "supabase_auth/auth_wrapper.h"
#include "supabase_auth/check_inbox_page.h"
#include "supabase_auth/login.h"
#include "supabase_auth/signup.h"

// Screens glossary: the page each route of the table below opens, the class that builds it and
// the title of its top bar (— for the account screens, which have none; <...> for a title that
// is the record's). Pages that their opener builds itself (the dashboard's lists, marking, the
// assignment and practice lists) have no route. shell_test holds this table to the route table.
//
// | route                     | class                     | title                            |
// | /                         | AuthWrapper               | —                                |
// | /timeerror                | TimeErrorPage             | —                                |
// | /home                     | HomeLarge                 | Tundro                           |
// | /login                    | Login                     | —                                |
// | /signup                   | Signup                    | —                                |
// | /check-inbox              | CheckInboxPage            | CHECK YOUR INBOX                 |
// | /profile                  | Profile                   | PROFILE                          |
// | /createexam               | CreateExamLarge           | CREATE EXAM                      |
// | /createquestions          | CreateQuestionsLarge      | CREATE OBJECTIVE QUESTIONS       |
// | /create_essay_questions   | CreateEssayQuestionsLarge | CREATE ESSAY QUESTIONS           |
// | /create_essay             | CreateEssayLarge          | CREATE ESSAY                     |
// | /create_essay_only_test   | CreateEssayOnly           | CREATE ESSAY-ONLY EXAM           |
// | /finish                   | FinishExamLarge           | FINISH                           |
// | /preview                  | PreviewLarge              | PREVIEW EXAM                     |
// | uploadexam                | UploadExamPage            | Upload Exam                      |
// | /mytests                  | Mytests                   | MY EXAMS                         |
// | /retrieveexam             | RetrieveExamPage          | RETRIEVE EXAM                    |
// | downloadexams             | RetrieveExamPage          | RETRIEVE EXAM                    |
// | /dtests                   | Downloadedtests           | DOWNLOADED EXAMS                 |
// | /taketest                 | Taketest                  | TAKE EXAM                        |
// | /takeessaypage            | TakeEssayPageLarge        | ESSAY EXAM                       |
// | /submit                   | SubmitLarge               | SUBMIT                           |
// | /takentests               | Takentests                | TAKEN EXAMS                      |
// | /reviewtest               | ReviewExamLarge           | REVIEW EXAM                      |
// | /psubmisions              | PendingSubmissionsPage    | PENDING SUBMISSIONS              |
// | /recycle-bin              | RecycleBinPage            | RECYCLE BIN                      |
// | /previewobjassignment     | PreviewObjAssignment      | PREVIEW ASSIGNMENT               |
// | /takeassobj               | TakeAssObj                | <the assignment's name>          |
// | /reviewobjassignment      | ReviewObjAssignment       | REVIEW ASSIGNMENT                |
// | /takeassigments           | TakeAssigments            | ANSWER ESSAY ASSIGNMENT          |
// | /takenormalasslargepage   | TakeNormalAssLargePage    | EDITOR                           |
// | /ppreviewassignmentlist   | PPreviewAssignmentList    | ASSIGNMENT PREVIEW               |
// | /reviewassignmentlistpage | ReviewAssignmentListPage  | ASSIGNMENT REVIEW                |
// | /viewmarkedassignmentlist | ViewMarkedAssignmentList  | ASSIGNMENT REVIEW                |
// | /viewasssubmisions        | ViewAssSubmisions         | ASSIGNMENT SUBMISSIONS           |
// | /takepracticeobj          | TakePracticeObj           | <the practice's name>            |
// | /reviewpracticeobj        | ReviewPracticeObj         | <the practice's name — its time> |
// | /uploadpractice           | UploadPracticePage        | UPLOAD PRACTICE                  |
RouteTable appRoutes()
{
    using namespace Routes;
    RouteTable routes;
    routes.add(signInGate, [] { return new AuthWrapper; });
    routes.add(timeError, [] { return new TimeErrorPage; });
    routes.add(home, [] { return new HomeLarge; });
    routes.add(login, [] { return new Login; });
    routes.add(signup, [] { return new Signup; });
    routes.add(profile, [] { return new Profile; });
    routes.add(createExam, [] { return new CreateExamLarge; });
    routes.add<Exam>(createEssayQuestions,
                     [](const Exam &exam) { return new CreateEssayQuestionsLarge(exam); });
    routes.add<Exam>(createQuestions,
                     [](const Exam &exam) { return new CreateQuestionsLarge(exam); });
    routes.add(myTests, [] { return new Mytests; });
    routes.add(takenTests, [] { return new Takentests; });
    routes.add(downloadedTests, [] { return new Downloadedtests; });
    routes.add<Exam>(finish, [](const Exam &exam) { return new FinishExamLarge(exam); });
    routes.add<TaketestArguments>(takeTest, [](const TaketestArguments &args) {
        return new Taketest(args.exam, args.studentId);
    });
    routes.add<TakenExam>(submit, [](const TakenExam &taken) { return new SubmitLarge(taken); });
    routes.add(createEssayOnlyTest, [] { return new CreateEssayOnly; });
    routes.add<QList<Answer>>(
        reviewTest, [](const QList<Answer> &answers) { return new ReviewExamLarge(answers); });
    routes.add<QList<Question>>(
        preview, [](const QList<Question> &questions) { return new PreviewLarge(questions); });
    routes.add<Exam>(createEssay, [](const Exam &exam) { return new CreateEssayLarge(exam); });
    routes.add<CheckInboxArguments>(checkInbox, [](const CheckInboxArguments &args) {
        return new CheckInboxPage(args.email, args.password);
    });
    routes.add<Exam>(uploadExam, [](const Exam &exam) { return new UploadExamPage(exam); });
    routes.add(downloadExams, [] { return new RetrieveExamPage; });
    routes.add<QString>(takeEssayPage,
                        [](const QString &examId) { return new TakeEssayPageLarge(examId); });
    routes.add(retrieveExam, [] { return new RetrieveExamPage; });
    routes.add(pendingSubmissions, [] { return new PendingSubmissionsPage; });
    routes.add(recycleBin, [] { return new RecycleBinPage; });
    routes.add<AnsweredAssignment>(
        takeAssObj, [](const AnsweredAssignment &answered) { return new TakeAssObj(answered); });
    routes.add<Assignment>(previewObjAssignment, [](const Assignment &assignment) {
        return new PreviewObjAssignment(assignment);
    });
    routes.add<AnsweredAssignment>(reviewObjAssignment, [](const AnsweredAssignment &answered) {
        return new ReviewObjAssignment(answered);
    });
    routes.add<ReviewPracticeObjArguments>(
        reviewPracticeObj, [](const ReviewPracticeObjArguments &args) {
            return new ReviewPracticeObj(args.practice, args.attempt);
        });
    routes.add<Assignment>(
        takePracticeObj, [](const Assignment &practice) { return new TakePracticeObj(practice); });
    routes.add<Assignment>(uploadPracticePage, [](const Assignment &assignment) {
        return new UploadPracticePage(assignment);
    });
    routes.add<QString>(takeAssigments, [](const QString &id) { return new TakeAssigments(id); });
    routes.add<TakeNormalAssLargePageArguments>(
        takeNormalAssLargePage, [](const TakeNormalAssLargePageArguments &args) {
            return new TakeNormalAssLargePage(args.questionIndex, args.assignmentId);
        });
    routes.add<QList<AssignmentQuestion>>(pPreviewAssignmentList,
                                          [](const QList<AssignmentQuestion> &questions) {
                                              return new PPreviewAssignmentList(questions);
                                          });
    routes.add<QList<AnsweredAssignmentQuestion>>(
        reviewAssignmentListPage, [](const QList<AnsweredAssignmentQuestion> &answers) {
            return new ReviewAssignmentListPage(answers);
        });
    routes.add<MarkedAssignment>(viewMarkedAssignmentList, [](const MarkedAssignment &marked) {
        return new ViewMarkedAssignmentList(marked);
    });
    routes.add<QString>(viewAssSubmisions, [](const QString &assignmentId) {
        return new ViewAssSubmisions(assignmentId);
    });
    return routes;
}
