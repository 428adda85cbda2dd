#include "text_format.h"

#include "json_text.h"

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QJsonDocument>
#include <QTextCharFormat>

namespace richtext {

QTextCharFormat superSubscriptStyle(const QString &key, const QJsonValue &value)
{
    QTextCharFormat format;
    if (value.isNull() || value.isUndefined()) {
        return format;
    }
    if (key == QLatin1String("sup")) {
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    } else if (key == QLatin1String("sub")) {
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    }
    return format;
}

bool isLineAttribute(const QString &key)
{
    static const QSet<QString> keys{
        QStringLiteral("list"),       QStringLiteral("blockquote"), QStringLiteral("header"),
        QStringLiteral("align"),      QStringLiteral("indent"),     QStringLiteral("direction"),
        QStringLiteral("code-block"),
    };
    return keys.contains(key);
}

namespace {

bool truthy(const QJsonValue &value)
{
    if (value.isBool()) {
        return value.toBool();
    }
    if (value.isString()) {
        return !value.toString().isEmpty() && value.toString() != QLatin1String("false");
    }
    return !(value.isNull() || value.isUndefined()) && !(value.isDouble() && value.toDouble() == 0);
}

QColor colorOf(const QJsonValue &value)
{
    if (!value.isString()) {
        return {};
    }
    QColor color(value.toString().trimmed());
    return color;
}

} // namespace

QTextCharFormat textFormat(const QJsonObject &attributes, const StyleHook &hook,
                           const QFont &baseFont)
{
    QTextCharFormat format;
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        const QString &key = it.key();
        const QJsonValue value = it.value();
        if (key == QLatin1String("bold") && truthy(value)) {
            format.setFontWeight(QFont::Bold);
        } else if (key == QLatin1String("italic") && truthy(value)) {
            format.setFontItalic(true);
        } else if (key == QLatin1String("underline") && truthy(value)) {
            format.setFontUnderline(true);
        } else if (key == QLatin1String("strike") && truthy(value)) {
            format.setFontStrikeOut(true);
        } else if (key == QLatin1String("color")) {
            const QColor color = colorOf(value);
            if (color.isValid()) {
                format.setForeground(color);
            }
        } else if (key == QLatin1String("background")) {
            const QColor color = colorOf(value);
            if (color.isValid()) {
                format.setBackground(color);
            }
        } else if (key == QLatin1String("size")) {
            const qreal base =
                baseFont.pointSizeF() > 0 ? baseFont.pointSizeF() : baseFont.pixelSize() * 0.75;
            const QString size = value.isString() ? value.toString() : QString();
            if (size == QLatin1String("small")) {
                format.setFontPointSize(base * 0.75);
            } else if (size == QLatin1String("large")) {
                format.setFontPointSize(base * 1.5);
            } else if (size == QLatin1String("huge")) {
                format.setFontPointSize(base * 2.0);
            } else {
                bool ok = false;
                const double pixels = value.isDouble() ? value.toDouble() : size.toDouble(&ok);
                if ((value.isDouble() || ok) && pixels >= 1 && pixels <= 400) {
                    format.setFontPointSize(pixels * 0.75);
                }
            }
        } else if (key == QLatin1String("link") && value.isString()) {
            format.setAnchor(true);
            format.setAnchorHref(value.toString());
            format.setFontUnderline(true);
            format.setForeground(QColor(0x19, 0x76, 0xD2));
        }
    }
    if (hook) {
        for (auto it = attributes.begin(); it != attributes.end(); ++it) {
            format.merge(hook(it.key(), it.value()));
        }
    }
    if (!attributes.isEmpty()) {
        format.setProperty(AttributesProperty, attributesText(attributes));
    }
    return format;
}

QTextBlockFormat lineFormat(const QJsonObject &lineAttributes)
{
    QTextBlockFormat format;
    QJsonObject kept = lineAttributes;
    // Known list kinds live in the block's list; any other value is kept as it is.
    static const QSet<QString> listKinds{QStringLiteral("bullet"), QStringLiteral("ordered"),
                                         QStringLiteral("checked"), QStringLiteral("unchecked")};
    if (listKinds.contains(kept.value(QLatin1String("list")).toString())) {
        kept.remove(QStringLiteral("list"));
    }
    if (truthy(kept.value(QLatin1String("blockquote")))) {
        format.setProperty(BlockquoteProperty, true);
        format.setLeftMargin(16);
    }
    const QString align = kept.value(QLatin1String("align")).toString();
    if (align == QLatin1String("center")) {
        format.setAlignment(Qt::AlignHCenter);
    } else if (align == QLatin1String("right")) {
        format.setAlignment(Qt::AlignRight);
    } else if (align == QLatin1String("justify")) {
        format.setAlignment(Qt::AlignJustify);
    }
    if (!kept.isEmpty()) {
        format.setProperty(LineAttributesProperty, attributesText(kept));
    }
    return format;
}

QString attributesText(const QJsonObject &attributes)
{
    return QString::fromUtf8(QJsonDocument(attributes).toJson(QJsonDocument::Compact));
}

QJsonObject attributesFromText(const QString &text)
{
    if (text.isEmpty()) {
        return {};
    }
    static QHash<QString, QJsonObject> cache;
    const auto found = cache.constFind(text);
    if (found != cache.constEnd()) {
        return *found;
    }
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    if (cache.size() > 4096) {
        cache.clear();
    }
    cache.insert(text, object);
    return object;
}

QJsonObject formatAttributes(const QTextFormat &format)
{
    return attributesFromText(format.property(AttributesProperty).toString());
}

} // namespace richtext
