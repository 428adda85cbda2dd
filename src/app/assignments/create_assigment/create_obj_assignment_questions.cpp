/*
 * Connects an assignment's objective questions to the shared objective editor and stores what the
 * editor hands back. editedItems builds the editor's rows once, at construction; stored is its
 * reverse and serves both storeRecord and isItemComplete. m_assignment holds the latest questions,
 * while the finished flag is first worked out on a copy that goes to the store. openFinishScreen
 * then sets the flag in m_assignment and gives the finish screen its own copy, so it must follow a
 * successful FINISH write.
 */
#include "assignments/create_assigment/create_obj_assignment_questions.h"

#include "assignments/create_assigment/finish_assignment.h"
#include "large_screens/creating_tests/question_completeness.h"

#include "ui/navigator.h"

namespace {

ObjectiveEditorRules assignmentRules()
{
    ObjectiveEditorRules rules;
    rules.title = QStringLiteral("CREATE OBJECTIVE QUESTIONS");
    rules.markRequired = true;
    rules.answerLabel = QStringLiteral("ANSWER: ");
    rules.optionWidthFactor = 0.22;
    rules.sectionTitle = QStringLiteral("Assignment Introduction");
    rules.sectionLabel = QStringLiteral("Intro Section");
    rules.sectionPlaceholder = QStringLiteral("Write assignment intro for students...");
    rules.tileName = QStringLiteral("tile");
    rules.lastItemMessage = QStringLiteral("There has to be at least one question");
    rules.leaveAfterWrite = true;
    return rules;
}

// An item without options is stored with a default-constructed Options, so after a round trip
// through the editor a missing set can no longer be told from a default one. A field added to the
// record has to be copied here and in editedItems, or editing would drop it.
ObjAssignmentQuestion stored(const EditedObjectiveItem &item)
{
    ObjAssignmentQuestion question;
    question.instruction = item.instruction;
    question.question = item.question;
    question.image = item.image;
    question.iscomplete = item.iscomplete;
    question.correctAnswer = item.correctAnswer;
    question.options = item.options.value_or(Options{});
    question.type = item.type;
    return question;
}

// Returns nullopt for an assignment that has no list at all and an empty list for one that has a
// list without items, so the editor can tell the two apart.
std::optional<QList<EditedObjectiveItem>> editedItems(const Assignment &assignment)
{
    if (!assignment.objectiveQuestions) {
        return std::nullopt;
    }
    QList<EditedObjectiveItem> items;
    items.reserve(assignment.objectiveQuestions->size());
    for (const ObjAssignmentQuestion &item : *assignment.objectiveQuestions) {
        EditedObjectiveItem edited;
        edited.instruction = item.instruction;
        edited.question = item.question;
        edited.type = item.type;
        edited.options = item.options;
        edited.iscomplete = item.iscomplete;
        edited.correctAnswer = item.correctAnswer;
        edited.image = item.image;
        items.append(std::move(edited));
    }
    return items;
}

} // namespace

CreateObjAssignmentQuestions::CreateObjAssignmentQuestions(Assignment assignment, QWidget *parent)
    : CreateObjAssignmentQuestions(std::move(assignment), OneShotTimerFactory(), parent)
{}

// The rows are built from the assignment before it is moved into m_assignment, because the base
// class is initialised ahead of the members.
CreateObjAssignmentQuestions::CreateObjAssignmentQuestions(Assignment assignment,
                                                           OneShotTimerFactory timers,
                                                           QWidget *parent)
    : ObjectiveQuestionEditor(assignmentRules(), editedItems(assignment), std::move(timers), parent)
    , m_assignment(std::move(assignment))
{}

CreateObjAssignmentQuestions::~CreateObjAssignmentQuestions() = default;

QCoro::Task<StoreResult>
CreateObjAssignmentQuestions::storeRecord(const std::optional<QList<EditedObjectiveItem>> &items,
                                          StoreFor reason)
{
    // When the editor passes no list, the one in m_assignment stays. Otherwise the new list is in
    // place before the switch below, so leaving judges completeness on the questions being
    // written, not on the previous ones.
    if (items) {
        QList<ObjAssignmentQuestion> questions;
        questions.reserve(items->size());
        for (const EditedObjectiveItem &item : *items) {
            questions.append(stored(item));
        }
        m_assignment.objectiveQuestions = std::move(questions);
    }
    // Leaving and FINISH set the flag in what they write; the record takes it only once the
    // write succeeded, so that a failed one leaves no flag for a later write to carry.
    Assignment written = m_assignment;
    switch (reason) {
    case StoreFor::Change:
        break;
    case StoreFor::Leave:
        // An assignment without questions (none, or an introduction alone) is not complete.
        written.isFinished = m_assignment.objectiveQuestions &&
                             areObjAssignmentItemsComplete(*m_assignment.objectiveQuestions);
        break;
    case StoreFor::Finish:
        written.isFinished = true;
        break;
    }
    return m_service.add(written.name, written);
}

bool CreateObjAssignmentQuestions::isItemComplete(const EditedObjectiveItem &item) const
{
    // The item is judged in its stored form, after missing options have been filled with the
    // default, so the check sees what storeRecord would write.
    return isObjAssignmentItemComplete(stored(item));
}

void CreateObjAssignmentQuestions::openFinishScreen()
{
    m_assignment.isFinished = true;
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->replaceRoute(this, new FinishAssignment(m_assignment));
    }
}
