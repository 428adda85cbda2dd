#include "utils/score_input.h"

#include <QRegularExpression>

QValidator::State ScoreInputFilter::validate(QString &input, int &) const
{
    // Only Acceptable or Invalid: an Intermediate state would let a line edit keep the text.
    static const QRegularExpression score(QStringLiteral(R"(\A(?:\d+\.?\d*|\.\d+)?\z)"));
    return score.match(input).hasMatch() ? Acceptable : Invalid;
}
