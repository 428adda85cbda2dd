#include "class_services/essay_drafts.h"

#include <utility>

namespace {

template<class Answered> bool answerDrafts(QList<Answered> &answers)
{
    bool any = false;
    for (Answered &entry : answers) {
        if (!entry.draft) {
            continue;
        }
        entry.answer = *std::exchange(entry.draft, std::nullopt);
        entry.isanswered = true;
        any = true;
    }
    return any;
}

} // namespace

bool answerEssayDrafts(TakenExam &attempt)
{
    return attempt.essayAnswers && answerDrafts(attempt.essayAnswers->answers);
}

bool answerEssayDrafts(AnsweredAssignment &copy)
{
    return copy.essayAnswers && answerDrafts(*copy.essayAnswers);
}
