#include "utils/score_input.h"

#include "core/number_format.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// The digits of a mark and at most one separator, with or without a minus before them (white
// space around them is trimmed before they are matched).
const QRegularExpression &markPattern(MarkSign sign)
{
    static const QRegularExpression unsignedMark(
        QStringLiteral(R"(\A(?:[0-9]+[.,]?[0-9]*|[.,][0-9]+)\z)"));
    static const QRegularExpression signedMark(
        QStringLiteral(R"(\A-?(?:[0-9]+[.,]?[0-9]*|[.,][0-9]+)\z)"));
    return sign == MarkSign::MinusAllowed ? signedMark : unsignedMark;
}

// What a mark can start with: the pattern with every part optional.
const QRegularExpression &partialMarkPattern(MarkSign sign)
{
    static const QRegularExpression unsignedPart(QStringLiteral(R"(\A[0-9]*[.,]?[0-9]*\z)"));
    static const QRegularExpression signedPart(QStringLiteral(R"(\A-?[0-9]*[.,]?[0-9]*\z)"));
    return sign == MarkSign::MinusAllowed ? signedPart : unsignedPart;
}

} // namespace

std::optional<double> readMark(const QString &text, MarkSign sign)
{
    QString number = text.trimmed();
    if (!markPattern(sign).match(number).hasMatch()) {
        return std::nullopt;
    }
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

QString markText(double value, int decimals)
{
    // fixed() rounds the exact binary value; 17 significant digits always read back, so the
    // loop ends well before 20 decimals for every mark a question can carry.
    for (int shown = std::max(decimals, 0); shown < 20; ++shown) {
        const QString text = NumberFormat::fixed(value, shown);
        if (readMark(text, MarkSign::MinusAllowed) == value) {
            return text;
        }
    }
    return NumberFormat::fixed(value, 20);
}

MarkValidator::MarkValidator(MarkSign sign, QObject *parent)
    : QValidator(parent)
    , m_sign(sign)
{}

QValidator::State MarkValidator::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos)
    if (readMark(input, m_sign)) {
        return Acceptable;
    }
    // An empty field, a sign or a separator alone, or digits too many to hold: kept as typed,
    // and a save refuses them while they stay.
    return partialMarkPattern(m_sign).match(input.trimmed()).hasMatch() ? Intermediate : Invalid;
}
