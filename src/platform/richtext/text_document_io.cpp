#include "text_document_io.h"

#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace richtext::textdoc {

namespace {

// Characters that QTextCursor::insertText turns into block or frame breaks.
bool isBreakingChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

QString listKindOf(const QString &value)
{
    if (value == QLatin1String("bullet")) {
        return QStringLiteral("bullet");
    }
    if (value == QLatin1String("ordered")) {
        return QStringLiteral("ordered");
    }
    if (value == QLatin1String("checked") || value == QLatin1String("unchecked")) {
        return QStringLiteral("check");
    }
    return {};
}

QString kindOfList(const QTextList *list)
{
    const QString kind = list->format().stringProperty(ListKindProperty);
    if (!kind.isEmpty()) {
        return kind;
    }
    switch (list->format().style()) {
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman:
        return QStringLiteral("ordered");
    default:
        return QStringLiteral("bullet");
    }
}

class FormatCache
{
public:
    explicit FormatCache(const Styling &styling)
        : m_styling(styling)
    {}

    const QTextCharFormat &text(const QJsonObject &attributes)
    {
        const QString key = attributes.isEmpty() ? QString() : attributesText(attributes);
        auto it = m_formats.find(key);
        if (it == m_formats.end()) {
            it = m_formats.insert(key, textFormat(attributes, m_styling.hook, m_styling.baseFont));
        }
        return *it;
    }

private:
    const Styling &m_styling;
    QHash<QString, QTextCharFormat> m_formats;
};

void insertText(QTextCursor &cursor, const QString &text, const QTextCharFormat &format)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isBreakingChar(text.at(i))) {
            continue;
        }
        if (i > start) {
            cursor.insertText(text.mid(start, i - start), format);
        }
        QTextCharFormat literal = format;
        literal.setObjectType(kLiteralObjectType);
        literal.setProperty(LiteralCharProperty, int(text.at(i).unicode()));
        cursor.insertText(QString(kObjectReplacementChar), literal);
        start = i + 1;
    }
    if (start < text.size()) {
        cursor.insertText(start == 0 ? text : text.mid(start), format);
    }
}

} // namespace

QTextCharFormat embedFormat(const Embed &embed, const QJsonObject &attributes,
                            const Styling &styling)
{
    QTextCharFormat format = textFormat(attributes, styling.hook, styling.baseFont);
    format.setObjectType(kEmbedObjectType);
    format.setProperty(EmbedTypeProperty, embed.type);
    if (embed.text) {
        format.setProperty(EmbedDataProperty, *embed.text);
    } else {
        format.setProperty(EmbedDataProperty, QVariant::fromValue(embed.data));
    }
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    return format;
}

bool isEmbedFormat(const QTextFormat &format)
{
    return format.objectType() == kEmbedObjectType;
}

Embed embedOf(const QTextFormat &format)
{
    const QVariant data = format.property(EmbedDataProperty);
    const QString type = format.stringProperty(EmbedTypeProperty);
    if (data.typeId() == QMetaType::QString) {
        return Embed(type, data.toString());
    }
    return Embed(type, data.value<QJsonValue>());
}

QJsonObject lineAttributes(const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    QJsonObject attributes = attributesFromText(format.stringProperty(LineAttributesProperty));
    if (const QTextList *list = block.textList()) {
        const QString kind = kindOfList(list);
        QString value;
        switch (format.marker()) {
        case QTextBlockFormat::MarkerType::Checked:
            value = QStringLiteral("checked");
            break;
        case QTextBlockFormat::MarkerType::Unchecked:
            value = QStringLiteral("unchecked");
            break;
        default:
            value = kind == QLatin1String("check") ? QStringLiteral("unchecked") : kind;
        }
        attributes.insert(QStringLiteral("list"), value);
    }
    return attributes;
}

void setLineAttributes(QTextCursor &cursor, const QJsonObject &attributes)
{
    QTextBlockFormat format = lineFormat(attributes);
    const QString listValue = attributes.value(QLatin1String("list")).toString();
    const QString kind = listKindOf(listValue);
    if (kind == QLatin1String("check")) {
        format.setMarker(listValue == QLatin1String("checked")
                             ? QTextBlockFormat::MarkerType::Checked
                             : QTextBlockFormat::MarkerType::Unchecked);
    }
    const QTextBlock block = cursor.block();
    if (kind.isEmpty()) {
        if (block.blockFormat() != format) {
            cursor.setBlockFormat(format);
        }
        return;
    }
    // Join the list of a neighbouring line of the same kind, or start one.
    QTextList *list = nullptr;
    for (const QTextBlock &neighbour : {block.previous(), block.next()}) {
        QTextList *candidate = neighbour.isValid() ? neighbour.textList() : nullptr;
        if (candidate && kindOfList(candidate) == kind) {
            list = candidate;
            break;
        }
    }
    if (list) {
        format.setObjectIndex(list->objectIndex());
        cursor.setBlockFormat(format);
        return;
    }
    cursor.setBlockFormat(format);
    QTextListFormat listFormat;
    listFormat.setStyle(kind == QLatin1String("ordered") ? QTextListFormat::ListDecimal
                                                         : QTextListFormat::ListDisc);
    listFormat.setIndent(1);
    listFormat.setProperty(ListKindProperty, kind);
    cursor.createList(listFormat);
}

void insertContent(QTextCursor &cursor, const Delta &content, const Styling &styling,
                   bool endsDocument)
{
    FormatCache formats(styling);
    const QList<Op> &ops = content.ops();
    QJsonObject lastAttributes;
    for (qsizetype index = 0; index < ops.size(); ++index) {
        const Op &op = ops.at(index);
        if (!op.isInsert()) {
            continue;
        }
        if (op.isEmbed()) {
            cursor.insertText(QString(kObjectReplacementChar),
                              embedFormat(op.embed(), op.attributes(), styling));
            continue;
        }
        const QString &text = op.text();
        const bool lastOp = index == ops.size() - 1;
        qsizetype start = 0;
        while (start <= text.size()) {
            const qsizetype newline = text.indexOf(QLatin1Char('\n'), start);
            const qsizetype end = newline < 0 ? text.size() : newline;
            if (end > start) {
                const QTextCharFormat &format = formats.text(op.attributes());
                insertText(cursor, text.mid(start, end - start), format);
                lastAttributes = op.attributes();
            }
            if (newline < 0) {
                break;
            }
            const QTextBlockFormat rest = cursor.blockFormat();
            if (!op.attributes().isEmpty() || cursor.block().textList() ||
                rest != QTextBlockFormat()) {
                setLineAttributes(cursor, op.attributes());
            }
            const bool documentEnd = endsDocument && lastOp && newline == text.size() - 1;
            if (!documentEnd) {
                QTextCharFormat blockChar = formats.text(lastAttributes);
                cursor.insertBlock(rest, blockChar);
            }
            start = newline + 1;
        }
    }
}

Delta read(const QTextDocument *document, int from, int to)
{
    Delta out;
    if (from >= to) {
        return out;
    }
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int fragmentStart = fragment.position();
            const int fragmentEnd = fragmentStart + fragment.length();
            if (fragmentEnd <= from) {
                continue;
            }
            if (fragmentStart >= to) {
                break;
            }
            const int start = std::max(from, fragmentStart);
            const int end = std::min(to, fragmentEnd);
            const QTextCharFormat format = fragment.charFormat();
            const QJsonObject attributes = formatAttributes(format);
            const int objectType = format.objectType();
            if (objectType == kEmbedObjectType) {
                const Embed embed = embedOf(format);
                for (int i = start; i < end; ++i) {
                    out.insert(embed, attributes);
                }
            } else if (objectType == kLiteralObjectType) {
                const QChar c(char16_t(format.intProperty(LiteralCharProperty)));
                out.insert(QString(end - start, c), attributes);
            } else {
                out.insert(fragment.text().mid(start - fragmentStart, end - start), attributes);
            }
        }
        const int separator = block.position() + block.length() - 1;
        if (separator >= from && separator < to) {
            out.insert(QStringLiteral("\n"), lineAttributes(block));
        }
    }
    return out;
}

Delta read(const QTextDocument *document)
{
    return read(document, 0, document->characterCount());
}

} // namespace richtext::textdoc
