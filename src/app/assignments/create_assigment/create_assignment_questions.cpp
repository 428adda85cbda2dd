/*
 * Feeds an assignment's essay questions into the shared essay editor and writes the edited list
 * back into the assignment record. The constructor turns the record's questions into editor rows;
 * storeRecord turns rows back, puts them in m_exam and hands a copy with the fitting finished flag
 * to the store. openFinishScreen sets the flag in m_exam itself and passes that record on, so it
 * belongs after a successful FINISH write.
 */
#include "assignments/create_assigment/create_assignment_questions.h"

#include "assignments/create_assigment/finish_assignment.h"

#include "ui/navigator.h"

namespace {

EssayEditorRules assignmentRules()
{
    EssayEditorRules rules;
    rules.title = QStringLiteral("CREATE ASSIGNMENT QUESTIONS");
    rules.centredTitle = true;
    rules.questionLabel = QStringLiteral("Question");
    rules.scoreLabel = QStringLiteral("Score:");
    return rules;
}

// A missing question list stays nullopt, distinct from an empty one. Rows are filled by position,
// with marksAvailable landing in the editor's score, so storeRecord must keep the same order on
// the way back.
std::optional<QList<EditedEssayQuestion>> editedQuestions(const Assignment &assignment)
{
    if (!assignment.essayQuestions) {
        return std::nullopt;
    }
    QList<EditedEssayQuestion> edited;
    edited.reserve(assignment.essayQuestions->size());
    for (const AssignmentQuestion &question : *assignment.essayQuestions) {
        edited.append({question.instruction, question.question, question.image, question.iscomplete,
                       question.marksAvailable});
    }
    return edited;
}

} // namespace

CreateAssignmentQuestions::CreateAssignmentQuestions(Assignment assignment, QWidget *parent)
    : CreateAssignmentQuestions(std::move(assignment), OneShotTimerFactory(), parent)
{}

// The base class is initialised before m_exam, so editedQuestions reads the assignment before it
// is moved from.
CreateAssignmentQuestions::CreateAssignmentQuestions(Assignment assignment,
                                                     OneShotTimerFactory timers, QWidget *parent)
    : EssayQuestionEditor(assignmentRules(), editedQuestions(assignment), std::move(timers), parent)
    , m_exam(std::move(assignment))
{}

CreateAssignmentQuestions::~CreateAssignmentQuestions() = default;

QCoro::Task<StoreResult>
CreateAssignmentQuestions::storeRecord(const std::optional<QList<EditedEssayQuestion>> &questions,
                                       StoreFor reason)
{
    // Without a list from the editor, the questions already in m_exam are kept. A given list
    // replaces them before the write, so it stays in memory even when that write fails.
    if (questions) {
        QList<AssignmentQuestion> stored;
        stored.reserve(questions->size());
        for (const EditedEssayQuestion &question : *questions) {
            stored.append({question.instruction, question.question, question.image,
                           question.iscomplete, question.score});
        }
        m_exam.essayQuestions = std::move(stored);
    }
    // Leaving and FINISH set the flag in what they write; the record takes it only once the
    // write succeeded, so that a failed one leaves no flag for a later write to carry.
    Assignment written = m_exam;
    switch (reason) {
    // An ordinary change writes whatever flag m_exam already holds.
    case StoreFor::Change:
        break;
    case StoreFor::Leave:
        // Left without FINISH: unfinished until FINISH succeeds again.
        written.isFinished = false;
        break;
    case StoreFor::Finish:
        written.isFinished = true;
        break;
    }
    return m_service.add(written.name, written);
}

void CreateAssignmentQuestions::openFinishScreen()
{
    m_exam.isFinished = true;
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->replaceRoute(this, new FinishAssignment(m_exam));
    }
}
