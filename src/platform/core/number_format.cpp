#include "number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace NumberFormat {

namespace {

QString nonFinite(double value)
{
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}

} // namespace

QString shortest(double value)
{
    if (!std::isfinite(value)) {
        return nonFinite(value);
    }
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    std::string sign = negative ? "-" : "";
    if (magnitude == 0) {
        return QString::fromStdString(sign + "0.0");
    }

    // Shortest round-trip digits in scientific form: d[.ddd]e[+-]x.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const auto ePos = scientific.find('e');
    std::string digits = scientific.substr(0, ePos);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::atoi(scientific.c_str() + ePos + 1);
    // The value is 0.DIGITS x 10^n.
    const int n = exponent + 1;
    const int k = static_cast<int>(digits.size());

    std::string text;
    if (k <= n && n <= 21) {
        text = digits + std::string(n - k, '0') + ".0";
    } else if (0 < n && n <= 21) {
        text = digits.substr(0, n) + "." + digits.substr(n);
    } else if (-6 < n && n <= 0) {
        text = "0." + std::string(-n, '0') + digits;
    } else {
        const int e = n - 1;
        text = digits.substr(0, 1);
        if (k > 1) {
            text += "." + digits.substr(1);
        }
        text += e < 0 ? "e-" : "e+";
        text += std::to_string(std::abs(e));
    }
    return QString::fromStdString(sign + text);
}

QString total(double value)
{
    constexpr double scale = 1e9;
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) {
        return shortest(value);
    }
    return shortest(std::round(value * scale) / scale);
}

QString fixed(double value, int decimals)
{
    decimals = std::clamp(decimals, 0, 20);
    if (!std::isfinite(value)) {
        return nonFinite(value);
    }
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e21) {
        return shortest(value);
    }

    // Every double below 1e21 has a finite decimal expansion of at most 1074 digits after
    // the point; to_chars writes it exactly, with a point whatever the process's locale, so the
    // first dropped digit decides the rounding.
    char exact[1200];
    const auto written =
        std::to_chars(exact, exact + sizeof exact, magnitude, std::chars_format::fixed, 1080);
    const std::string text(exact, written.ptr);
    const auto point = text.find('.');
    std::string kept = text.substr(0, point) + text.substr(point + 1, decimals);
    const bool roundUp = text[point + 1 + decimals] >= '5';
    if (roundUp) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[i] == '9') {
            kept[i] = '0';
            --i;
        }
        if (i < 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[i];
        }
    }
    const auto integerDigits = kept.size() - decimals;
    std::string out = kept.substr(0, integerDigits);
    if (decimals > 0) {
        out += "." + kept.substr(integerDigits);
    }
    if (std::signbit(value)) {
        out.insert(out.begin(), '-');
    }
    return QString::fromStdString(out);
}

} // namespace NumberFormat
