#include "json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace richtext::json {

QString quote(const QString &text)
{
    QString out;
    appendQuoted(out, text);
    return out;
}

void appendQuoted(QString &out, const QString &text)
{
    out.reserve(out.size() + text.size() + 2);
    out += QLatin1Char('"');
    const qsizetype n = text.size();
    qsizetype plain = 0; // start of the characters written as they are
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u >= 0x20 && u != u'"' && u != u'\\' && !c.isSurrogate()) {
            continue;
        }
        out.append(text.constData() + plain, i - plain);
        plain = i + 1;
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(i + 1);
            ++i;
            plain = i + 1;
            continue;
        }
        if (c.isSurrogate()) {
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
            continue;
        }
        switch (u) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\b':
            out += QLatin1String("\\b");
            break;
        case u'\f':
            out += QLatin1String("\\f");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        }
    }
    out.append(text.constData() + plain, n - plain);
    out += QLatin1Char('"');
}

QString real(double v)
{
    if (!std::isfinite(v)) {
        return QStringLiteral("null");
    }
    // The shortest form that reads back to the same value: in plain notation for the numbers
    // people write (10.0, not 1e+01), else with an exponent (1e+300).
    QString text;
    const double magnitude = std::abs(v);
    if (magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
        for (int decimals = 0; decimals <= 24 && text.isEmpty(); ++decimals) {
            const QString candidate = QString::number(v, 'f', decimals);
            if (candidate.toDouble() == v) {
                text = candidate;
            }
        }
    }
    for (int precision = 1; precision <= 17 && text.isEmpty(); ++precision) {
        const QString candidate = QString::number(v, 'g', precision);
        if (candidate.toDouble() == v) {
            text = candidate;
        }
    }
    if (text.isEmpty()) {
        text = QString::number(v, 'g', 17);
    }
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text += QLatin1String(".0");
    }
    return text;
}

QString value(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::String:
        return quote(v.toString());
    case QJsonValue::Double: {
        const QJsonArray wrapped{v};
        const QString text =
            QString::fromUtf8(QJsonDocument(wrapped).toJson(QJsonDocument::Compact));
        return text.mid(1, text.size() - 2);
    }
    case QJsonValue::Array: {
        QString out = QStringLiteral("[");
        bool first = true;
        for (const QJsonValue &item : v.toArray()) {
            if (!first) {
                out += QLatin1Char(',');
            }
            first = false;
            out += value(item);
        }
        out += QLatin1Char(']');
        return out;
    }
    case QJsonValue::Object: {
        ObjectWriter writer;
        const QJsonObject object = v.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            writer.add(it.key(), it.value());
        }
        return writer.text();
    }
    }
    return QStringLiteral("null");
}

ObjectWriter &ObjectWriter::add(const QString &key, const QJsonValue &v)
{
    return addRaw(key, value(v));
}

ObjectWriter &ObjectWriter::addRaw(const QString &key, const QString &jsonText)
{
    m_text += m_text.isEmpty() ? QStringLiteral("{") : QStringLiteral(",");
    m_text += quote(key);
    m_text += QLatin1Char(':');
    m_text += jsonText;
    return *this;
}

ObjectWriter &ObjectWriter::addText(const QString &key, const QString &text)
{
    // Room for the members that usually follow a long one, so that they append in place.
    m_text.reserve(m_text.size() + key.size() + text.size() + 256);
    m_text += m_text.isEmpty() ? QStringLiteral("{") : QStringLiteral(",");
    m_text += quote(key);
    m_text += QLatin1Char(':');
    appendQuoted(m_text, text);
    return *this;
}

QString ObjectWriter::text() const &
{
    return m_text.isEmpty() ? QStringLiteral("{}") : m_text + QLatin1Char('}');
}

QString ObjectWriter::text() &&
{
    if (m_text.isEmpty()) {
        return QStringLiteral("{}");
    }
    m_text += QLatin1Char('}');
    return std::move(m_text);
}

QSet<QString> realNumberMembers(const QString &text)
{
    QSet<QString> result;
    int depth = 0;
    QString lastKey;
    bool expectKey = false;
    bool afterColon = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            QString literal;
            ++i;
            while (i < n && text.at(i) != QLatin1Char('"')) {
                if (text.at(i) == QLatin1Char('\\') && i + 1 < n) {
                    literal += text.at(i);
                    ++i;
                }
                literal += text.at(i);
                ++i;
            }
            if (depth == 1 && expectKey) {
                // Keys with escapes are decoded through QJsonDocument.
                const QByteArray wrapped = "[\"" + literal.toUtf8() + "\"]";
                lastKey = QJsonDocument::fromJson(wrapped).array().at(0).toString();
                expectKey = false;
            }
            afterColon = false;
            continue;
        }
        if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            ++depth;
            expectKey = (c == QLatin1Char('{') && depth == 1);
            afterColon = false;
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == 1) {
            expectKey = true;
        } else if (c == QLatin1Char(':') && depth == 1) {
            afterColon = true;
        } else if (afterColon && depth == 1 && (c == QLatin1Char('-') || c.isDigit())) {
            bool isReal = false;
            while (i < n) {
                const QChar d = text.at(i);
                if (d == QLatin1Char('.') || d == QLatin1Char('e') || d == QLatin1Char('E')) {
                    isReal = true;
                } else if (!(d.isDigit() || d == QLatin1Char('-') || d == QLatin1Char('+'))) {
                    break;
                }
                ++i;
            }
            --i;
            if (isReal) {
                result.insert(lastKey);
            }
            afterColon = false;
        } else if (!c.isSpace()) {
            afterColon = false;
        }
    }
    return result;
}

} // namespace richtext::json
