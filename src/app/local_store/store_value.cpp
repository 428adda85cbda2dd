/*
 * Puts big-integer text into one canonical form, compares records, orders and hashes keys, and
 * renders any value as text for logs. Because parsing leaves one spelling per number, the
 * defaulted == on that text is numeric equality. Key ordering and hashing both branch on whether a
 * key is an integer before they look at its content, which keeps them consistent with key
 * equality. The rendering of lists and maps calls itself for each nested value.
 */
#include "local_store/store_value.h"

#include <QStringList>

// Strips white space, then the sign, then leading zeros: " -007 " gives "-7", while "", "+" and "-
// 5" give nothing.
std::optional<StoreBigInt> StoreBigInt::fromText(QStringView text)
{
    QStringView t = text.trimmed();
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
        negative = t.front() == u'-';
        t = t.mid(1);
    }
    if (t.isEmpty()) {
        return std::nullopt;
    }
    // Compares with the ASCII range, so digits of other scripts are refused and cannot reach the
    // stored text.
    for (QChar c : t) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
    }
    // Stops at the last digit, so "000" becomes "0" and not an empty text.
    while (t.size() > 1 && t.front() == u'0') {
        t = t.mid(1);
    }
    StoreBigInt value;
    value.m_text = t.toString();
    // "-0" loses its sign here; otherwise it would compare unequal to "0".
    if (negative && value.m_text != QLatin1String("0")) {
        value.m_text.prepend(QLatin1Char('-'));
    }
    return value;
}

StoreBigInt StoreBigInt::fromInt(qint64 value)
{
    StoreBigInt result;
    result.m_text = QString::number(value);
    return result;
}

bool operator==(const StoreRecord &a, const StoreRecord &b)
{
    // Must come first: m_equals casts both pointers to the type of a.
    if (a.m_type != b.m_type) {
        return false;
    }
    if (a.m_data == b.m_data) {
        return true;
    }
    // m_equals is null when the type has no ==, so two separately made records of such a type are
    // unequal.
    return a.m_equals && a.m_equals(a.m_data.get(), b.m_data.get());
}

QString StoreValue::debugString() const
{
    // The kind is the variant's index, so the accessor used in each case is not null there.
    switch (kind()) {
    case Kind::Null:
        return QStringLiteral("null");
    case Kind::Int:
        return QStringLiteral("int %1").arg(*intValue());
    case Kind::Double:
        // 17 significant digits tell any two different doubles apart; 0.1 shows as
        // 0.10000000000000001.
        return QStringLiteral("double %1").arg(*doubleValue(), 0, 'g', 17);
    case Kind::Bool:
        return *boolValue() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Text:
        return QStringLiteral("text \"%1\"").arg(*text());
    case Kind::Bytes:
        return QStringLiteral("bytes [%1]").arg(QString::fromLatin1(bytes()->toHex(' ')));
    case Kind::IntList: {
        QStringList parts;
        for (qint64 v : *intList()) {
            parts << QString::number(v);
        }
        return QStringLiteral("int list [%1]").arg(parts.join(QLatin1String(", ")));
    }
    case Kind::DoubleList: {
        QStringList parts;
        for (double v : *doubleList()) {
            parts << QString::number(v, 'g', 17);
        }
        return QStringLiteral("double list [%1]").arg(parts.join(QLatin1String(", ")));
    }
    case Kind::BoolList: {
        QStringList parts;
        for (bool v : *boolList()) {
            parts << (v ? QStringLiteral("true") : QStringLiteral("false"));
        }
        return QStringLiteral("bool list [%1]").arg(parts.join(QLatin1String(", ")));
    }
    case Kind::TextList:
        return QStringLiteral("text list [\"%1\"]").arg(textList()->join(QLatin1String("\", \"")));
    case Kind::List: {
        QStringList parts;
        for (const StoreValue &v : *list()) {
            parts << v.debugString();
        }
        return QStringLiteral("list [%1]").arg(parts.join(QLatin1String(", ")));
    }
    case Kind::Map: {
        QStringList parts;
        for (const auto &[k, v] : *map()) {
            parts << k.debugString() + QLatin1String(": ") + v.debugString();
        }
        return QStringLiteral("map {%1}").arg(parts.join(QLatin1String(", ")));
    }
    case Kind::DateTime:
        return QStringLiteral("date-time %1").arg(dateTime()->toIso8601());
    case Kind::BigInt:
        return QStringLiteral("big integer %1").arg(bigInt()->toString());
    case Kind::Record:
        return QStringLiteral("record %1").arg(QString::fromLatin1(record()->type().name()));
    }
    return {};
}

std::strong_ordering operator<=>(const StoreKey &a, const StoreKey &b)
{
    // Kind decides before content: the integer 5 sorts before the text "1".
    if (a.isInt() != b.isInt()) {
        return a.isInt() ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    if (a.isInt()) {
        return a.toInt() <=> b.toInt();
    }
    // QString compares UTF-16 code units.
    const int c = QString::compare(std::get<1>(a.m_key), std::get<1>(b.m_key), Qt::CaseSensitive);
    return c < 0 ? std::strong_ordering::less
                 : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

size_t qHash(const StoreKey &key, size_t seed)
{
    // The changed seed gives texts another starting point than integers. Equal keys are of the
    // same kind, so they still hash alike.
    return key.isInt() ? qHash(key.toInt(), seed) : qHash(key.toText(), seed ^ 0x9e3779b9u);
}
