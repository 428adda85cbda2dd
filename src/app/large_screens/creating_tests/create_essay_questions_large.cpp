#include "large_screens/creating_tests/create_essay_questions_large.h"

#include "large_screens/creating_tests/question_completeness.h"
#include "routes.h"

#include "ui/navigator.h"

namespace {

EssayEditorRules examRules()
{
    EssayEditorRules rules;
    rules.title = QStringLiteral("CREATE ESSAY QUESTIONS");
    rules.questionLabel = QStringLiteral("QUESTION");
    rules.scoreLabel = QStringLiteral("SCORE:");
    rules.invalidScoreBlocksMoves = true;
    rules.reportUnknownIndex = true;
    return rules;
}

std::optional<QList<EditedEssayQuestion>> editedQuestions(const Exam &exam)
{
    if (!exam.essay) {
        return std::nullopt;
    }
    QList<EditedEssayQuestion> edited;
    edited.reserve(exam.essay->questions.size());
    for (const EssayQuestion &question : exam.essay->questions) {
        edited.append({question.instruction, question.question, question.image, question.iscomplete,
                       question.score});
    }
    return edited;
}

} // namespace

CreateEssayQuestionsLarge::CreateEssayQuestionsLarge(Exam exam, QWidget *parent)
    : CreateEssayQuestionsLarge(std::move(exam), OneShotTimerFactory(), parent)
{}

CreateEssayQuestionsLarge::CreateEssayQuestionsLarge(Exam exam, OneShotTimerFactory timers,
                                                     QWidget *parent)
    : EssayQuestionEditor(examRules(), editedQuestions(exam), std::move(timers), parent)
    , m_exam(std::move(exam))
{}

CreateEssayQuestionsLarge::~CreateEssayQuestionsLarge() = default;

QCoro::Task<StoreResult>
CreateEssayQuestionsLarge::storeRecord(const std::optional<QList<EditedEssayQuestion>> &questions,
                                       StoreFor reason)
{
    if (questions) {
        if (!m_exam.essay) {
            m_exam.essay.emplace();
            m_exam.essay->name = m_exam.name + QStringLiteral(" Essay");
        }
        QList<EssayQuestion> &stored = m_exam.essay->questions;
        stored.clear();
        for (const EditedEssayQuestion &question : *questions) {
            stored.append({question.instruction, question.question, question.image,
                           question.iscomplete, question.score});
        }
    }
    // Leaving and FINISH set the flag in what they write; the exam takes it only once the write
    // succeeded, so that a failed one leaves no flag for a later write to carry.
    Exam written = m_exam;
    switch (reason) {
    case StoreFor::Change:
        break;
    case StoreFor::Leave:
        written.isComplete =
            areObjectiveItemsComplete(m_exam.questions) && isEssayCompleted(m_exam.essay);
        break;
    case StoreFor::Finish:
        // Every essay question is complete by now.
        written.isComplete = areObjectiveItemsComplete(m_exam.questions);
        break;
    }
    return m_service.add(written.name, written);
}

void CreateEssayQuestionsLarge::openFinishScreen()
{
    m_exam.isComplete = areObjectiveItemsComplete(m_exam.questions);
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->replaceRouteNamed(this, Routes::finish, QVariant::fromValue(m_exam));
    }
}
