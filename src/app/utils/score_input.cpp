#include "utils/score_input.h"

#include <QRegularExpression>

#include <cmath>

std::optional<double> readMark(const QString &text)
{
    static const QRegularExpression mark(QStringLiteral(R"(\A(?:[0-9]+\.?[0-9]*|\.[0-9]+)\z)"));
    const QString trimmed = text.trimmed();
    if (!mark.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}
