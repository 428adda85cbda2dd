/*
 * Shows the essay questions of assignments in the general essay pages by copying them into the
 * essay types. An answered question is converted around its converted question, and the list pages
 * convert whole lists before handing them to their base classes with the titles and looks. The
 * review list also keeps the original answers, because the page it opens starts from one of those.
 */
#include "assignments/preview_review/essay_assignment_pages.h"

#include "constants/colors.h"

#include <algorithm>
#include <iterator>

namespace {

// Keeps the order and the length, so index i means the same item in both lists; the review list
// depends on that when it opens a page. To appears only in the result and has to be named by the
// caller.
template<typename To, typename From, typename Convert>
QList<To> convertAll(const QList<From> &from, Convert convert)
{
    QList<To> to;
    to.reserve(from.size());
    std::transform(from.cbegin(), from.cend(), std::back_inserter(to), convert);
    return to;
}

} // namespace

EssayQuestion essayQuestionOf(const AssignmentQuestion &question)
{
    EssayQuestion essay;
    essay.instruction = question.instruction;
    essay.question = question.question;
    essay.image = question.image;
    essay.iscomplete = question.iscomplete;
    essay.score = question.marksAvailable;
    return essay;
}

AnsweredEssayquestion answeredEssayOf(const AnsweredAssignmentQuestion &answered)
{
    AnsweredEssayquestion essay;
    essay.essayquestion = essayQuestionOf(answered.assignmentQuestion);
    essay.answer = answered.answer;
    essay.isanswered = answered.isanswered;
    return essay;
}

PPreviewAssignmentList::PPreviewAssignmentList(const QList<AssignmentQuestion> &questions,
                                               QWidget *parent)
    : PPreviewEssayList(convertAll<EssayQuestion>(questions, essayQuestionOf),
                        QStringLiteral("ASSIGNMENT PREVIEW"), QStringLiteral("ASSIGNMENT PREVIEW"),
                        parent)
{}

ReviewAssignmentListPage::ReviewAssignmentListPage(const QList<AnsweredAssignmentQuestion> &answers,
                                                   QWidget *parent)
    : ReviewEssayListPage(
          convertAll<AnsweredEssayquestion>(answers, answeredEssayOf),
          Look{QStringLiteral("ASSIGNMENT REVIEW"), QStringLiteral("REVIEW ASSIGNMENT"),
               QStringLiteral("View Assignment"), Colors::primary, Colors::secondary,
               [answers](int index, const AnsweredEssayquestion &) {
                   // The lambda holds its own copy of the answers, since the constructor's
                   // reference may be gone when a page is opened. The index must lie within the
                   // list, as at() requires.
                   return new ReviewAssignment(answers.at(index));
               }},
          parent)
{}

ReviewAssignment::ReviewAssignment(const AnsweredAssignmentQuestion &answered, QWidget *parent)
    : ReviewEssay(answeredEssayOf(answered), QStringLiteral("REVIEW ASSIGNMENT"), parent)
{}
