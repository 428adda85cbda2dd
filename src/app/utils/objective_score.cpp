#include "utils/objective_score.h"

#include "class_services/record_kinds.h"

namespace {

bool isOptionLetter(const QString &letter)
{
    return letter.size() == 1 && letter.at(0) >= QLatin1Char('A') &&
           letter.at(0) <= QLatin1Char('E');
}

} // namespace

qint64 objectiveScore(const QList<Answer> &answers)
{
    qint64 correct = 0;
    for (const Answer &answer : answers) {
        if (isNormalEntry(answer.question.type) && isOptionLetter(answer.useranswer) &&
            answer.useranswer == answer.question.correctanswer) {
            ++correct;
        }
    }
    return correct;
}
