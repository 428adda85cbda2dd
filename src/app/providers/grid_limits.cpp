#include "providers/grid_limits.h"

#include <QJsonValue>

#include <cmath>

namespace {

// A JSON number with an integral value.
bool readInteger(const QJsonValue &value, qint64 &out)
{
    if (!value.isDouble()) {
        return false;
    }
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || std::abs(d) > 1e15) {
        return false;
    }
    out = static_cast<qint64>(d);
    return true;
}

} // namespace

QString gridLimitsText()
{
    return QStringLiteral("at most %1 rows and %2 columns").arg(maxGridRows).arg(maxGridCols);
}

QString checkGridSize(const QJsonObject &data)
{
    qint64 rows = 0;
    qint64 cols = 0;
    if (!readInteger(data.value(QLatin1String("rows")), rows) ||
        !readInteger(data.value(QLatin1String("cols")), cols)) {
        return QStringLiteral("rows and cols must be integers");
    }
    if (rows < 1 || cols < 1) {
        return QStringLiteral("rows and cols must be at least 1");
    }
    if (rows > maxGridRows || cols > maxGridCols) {
        return gridLimitsText() + QStringLiteral(" are supported");
    }
    return {};
}
