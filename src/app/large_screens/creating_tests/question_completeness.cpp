#include "large_screens/creating_tests/question_completeness.h"

#include "class_services/record_kinds.h"
#include "richtext/delta.h"

#include <algorithm>

bool isWrittenText(const QString &stored)
{
    const richtext::StoredDocument read = richtext::readStoredDocument(stored);
    if (!read.readable) {
        return false;
    }
    // An embed is one U+FFFC, which is not white space.
    const QString text = read.document.plainText();
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return !c.isSpace() && c != QChar(0xFEFF); });
}

bool isWrittenText(const std::optional<QString> &stored)
{
    return stored && isWrittenText(*stored);
}

bool isobjCompleted(const Question &item)
{
    if (!isNormalEntry(item.type)) {
        return true;
    }
    if (!item.options || !isWrittenText(item.question)) {
        return false;
    }
    const Options &options = *item.options;
    return isWrittenText(options.a) && isWrittenText(options.b) && isWrittenText(options.c) &&
           isWrittenText(options.d) && (!item.iseanoption || isWrittenText(options.e)) &&
           !item.correctanswer.isEmpty() && !isNoAnswer(item.correctanswer);
}

bool isObjAssignmentItemComplete(const ObjAssignmentQuestion &item)
{
    if (!isNormalEntry(item.type)) {
        return true;
    }
    const Options &options = item.options;
    return isWrittenText(item.question) && isWrittenText(options.a) && isWrittenText(options.b) &&
           isWrittenText(options.c) && isWrittenText(options.d) &&
           QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                       QStringLiteral("D")}
               .contains(item.correctAnswer);
}

bool holdsAQuestion(const QList<Question> &items)
{
    return std::any_of(items.cbegin(), items.cend(),
                       [](const Question &item) { return isNormalEntry(item.type); });
}

bool holdsAQuestion(const QList<ObjAssignmentQuestion> &items)
{
    return std::any_of(items.cbegin(), items.cend(),
                       [](const ObjAssignmentQuestion &item) { return isNormalEntry(item.type); });
}

bool areObjectiveItemsComplete(const QList<Question> &items)
{
    return (items.isEmpty() || holdsAQuestion(items)) &&
           std::all_of(items.cbegin(), items.cend(), isobjCompleted);
}

bool areObjAssignmentItemsComplete(const QList<ObjAssignmentQuestion> &items)
{
    return holdsAQuestion(items) &&
           std::all_of(items.cbegin(), items.cend(), isObjAssignmentItemComplete);
}

bool examHoldsAQuestion(const Exam &exam)
{
    return holdsAQuestion(exam.questions) || isEssayValid(exam);
}

bool assignmentHoldsAQuestion(const Assignment &assignment)
{
    if (assignment.type == QLatin1String("essay")) {
        return assignment.essayQuestions && !assignment.essayQuestions->isEmpty();
    }
    return assignment.objectiveQuestions && holdsAQuestion(*assignment.objectiveQuestions);
}

bool isExamReady(const Exam &exam)
{
    return exam.isComplete && examHoldsAQuestion(exam);
}

bool isAssignmentReady(const Assignment &assignment)
{
    return assignment.isFinished && assignmentHoldsAQuestion(assignment);
}

bool isEssayQuestionComplete(const QString &stored, double score)
{
    return isWrittenText(stored) && score > 0;
}

bool isEssayQuestionComplete(const EssayQuestion &question)
{
    return isEssayQuestionComplete(question.question, question.score);
}

bool isEssayCompleted(const std::optional<Essay> &essay)
{
    if (!essay) {
        return true;
    }
    if (essay->questions.isEmpty()) {
        return false;
    }
    return std::all_of(
        essay->questions.cbegin(), essay->questions.cend(),
        [](const EssayQuestion &question) { return isEssayQuestionComplete(question); });
}

bool isEssayValid(const Exam &exam)
{
    return exam.essay && !exam.essay->questions.isEmpty();
}
