#include "providers/latex_conversion.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isAsciiAlnum(QChar c)
{
    return isAsciiDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isWordChar(QChar c)
{
    return isAsciiAlnum(c) || c == QLatin1Char('_');
}

const QString thinSpace = QStringLiteral("\\,");

} // namespace

QString convertToLatex(const QString &text)
{
    // A parenthesised exponent is converted as a text of its own. Instead of recursing (a long
    // run of "^(" would exhaust the stack) the scan keeps a stack of open groups: each holds
    // where its group ends and where the enclosing scan resumes.
    struct Group
    {
        qsizetype parentEnd;
        qsizetype resume;
    };
    std::vector<Group> groups;
    QString out;
    out.reserve(text.size() * 2);
    // Where each "(" is closed: the first ")" after it at which the parentheses between them
    // balance (-1 when never). Found once, so that nested groups cost no rescans.
    std::vector<qsizetype> matchingParen(size_t(text.size()), -1);
    {
        std::vector<qsizetype> open;
        for (qsizetype p = 0; p < text.size(); ++p) {
            if (text.at(p) == QLatin1Char('(')) {
                open.push_back(p);
            } else if (text.at(p) == QLatin1Char(')') && !open.empty()) {
                matchingParen[size_t(open.back())] = p;
                open.pop_back();
            }
        }
    }
    qsizetype end = text.size();
    qsizetype i = 0;
    qsizetype digitRunEnd = 0;
    while (true) {
        if (i >= end) {
            if (groups.empty()) {
                break;
            }
            out += QStringLiteral("}") + thinSpace;
            i = groups.back().resume;
            end = groups.back().parentEnd;
            groups.pop_back();
            continue;
        }
        // 1. Root with an optional factor: digits, "rt", word characters.
        // (The end of a run of digits is found once for the whole run.)
        if (i >= digitRunEnd) {
            digitRunEnd = i;
            while (digitRunEnd < text.size() && isAsciiDigit(text.at(digitRunEnd))) {
                ++digitRunEnd;
            }
        }
        const qsizetype j = std::min(digitRunEnd, end);
        if (j + 2 < end && text.at(j) == QLatin1Char('r') && text.at(j + 1) == QLatin1Char('t') &&
            isWordChar(text.at(j + 2))) {
            qsizetype k = j + 2;
            while (k < end && isWordChar(text.at(k))) {
                ++k;
            }
            out += QStringView(text).mid(i, j - i);
            out += QStringLiteral("\\sqrt{") + QStringView(text).mid(j + 2, k - j - 2) +
                   QStringLiteral("}") + thinSpace;
            i = k;
            continue;
        }
        // 2. Square root: "sqrt", word characters.
        if (i + 4 < end && QStringView(text).mid(i, 4) == QLatin1String("sqrt") &&
            isWordChar(text.at(i + 4))) {
            qsizetype k = i + 4;
            while (k < end && isWordChar(text.at(k))) {
                ++k;
            }
            out += QStringLiteral("\\sqrt{") + QStringView(text).mid(i + 4, k - i - 4) +
                   QStringLiteral("}") + thinSpace;
            i = k;
            continue;
        }
        const QChar c = text.at(i);
        // 3. Exponent.
        if (c == QLatin1Char('^')) {
            if (i + 1 < end && text.at(i + 1) == QLatin1Char('(')) {
                const qsizetype close = matchingParen[size_t(i + 1)];
                const qsizetype k = close >= 0 && close < end ? close : end;
                out += QStringLiteral("^{");
                // An unclosed group takes the rest of the text.
                groups.push_back(Group{end, k < end ? k + 1 : end});
                end = k;
                i += 2;
                continue;
            }
            qsizetype k = i + 1;
            while (k < end && isAsciiAlnum(text.at(k))) {
                ++k;
            }
            out += QStringLiteral("^{") + QStringView(text).mid(i + 1, k - i - 1) +
                   QStringLiteral("}") + thinSpace;
            i = k;
            continue;
        }
        // 4. A blank becomes a thin space; 5. anything else stays.
        if (c == QLatin1Char(' ')) {
            out += thinSpace;
        } else {
            out += c;
        }
        ++i;
    }
    return out;
}

QString rootShorthandToLatex(const QString &raw)
{
    struct Form
    {
        QRegularExpression pattern;
        QString (*build)(const QRegularExpressionMatch &m);
    };
    // Compiled once; tried in this order, the first whole-text match wins. Groups are greedy,
    // so a text with several "/" splits at the last one.
    static const std::vector<Form> forms = [] {
        std::vector<Form> f;
        f.push_back({QRegularExpression(QStringLiteral("\\A(\\d+)sqrt(.+)/(.+)\\z")),
                     [](const QRegularExpressionMatch &m) -> QString {
                         return QStringLiteral("\\sqrt[") + m.captured(1) +
                                QStringLiteral("]{\\frac{") + m.captured(2) + QStringLiteral("}{") +
                                m.captured(3) + QStringLiteral("}}");
                     }});
        f.push_back({QRegularExpression(QStringLiteral("\\Asqrt(.+)/(.+)\\z")),
                     [](const QRegularExpressionMatch &m) -> QString {
                         return QStringLiteral("\\sqrt{\\frac{") + m.captured(1) +
                                QStringLiteral("}{") + m.captured(2) + QStringLiteral("}}");
                     }});
        f.push_back({QRegularExpression(QStringLiteral("\\A(\\d*)rt(.+)/(.+)\\z")),
                     [](const QRegularExpressionMatch &m) -> QString {
                         return m.captured(1) + QStringLiteral("\\sqrt{\\frac{") + m.captured(2) +
                                QStringLiteral("}{") + m.captured(3) + QStringLiteral("}}");
                     }});
        f.push_back({QRegularExpression(QStringLiteral("\\A(\\d+)sqrt(.+)\\z")),
                     [](const QRegularExpressionMatch &m) -> QString {
                         return QStringLiteral("\\sqrt[") + m.captured(1) + QStringLiteral("]{") +
                                m.captured(2) + QStringLiteral("}");
                     }});
        f.push_back({QRegularExpression(QStringLiteral("\\A(\\d*)rt(.+)\\z")),
                     [](const QRegularExpressionMatch &m) -> QString {
                         return m.captured(1) + QStringLiteral("\\sqrt{") + m.captured(2) +
                                QStringLiteral("}");
                     }});
        f.push_back({QRegularExpression(QStringLiteral("\\Asqrt(.+)\\z")),
                     [](const QRegularExpressionMatch &m) -> QString {
                         return QStringLiteral("\\sqrt{") + m.captured(1) + QStringLiteral("}");
                     }});
        for (Form &form : f) {
            form.pattern.optimize();
        }
        return f;
    }();
    for (const Form &form : forms) {
        const QRegularExpressionMatch match = form.pattern.match(raw);
        if (match.hasMatch()) {
            return form.build(match);
        }
    }
    return raw;
}
