#include "embed_object.h"

#include "controller.h"
#include "logging.h"
#include "text_document_io.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextDocument>
#include <QTextEdit>

#include <exception>

namespace richtext {

namespace {

// Drawn for an embed type without a builder: a light box with the type's name.
class UnknownEmbedView final : public EmbedView
{
public:
    explicit UnknownEmbedView(QString type, QFont font)
        : m_type(std::move(type))
        , m_font(std::move(font))
    {}
    QSizeF size() const override
    {
        const QFontMetricsF metrics(m_font);
        return {metrics.horizontalAdvance(label()) + 8, metrics.height() + 4};
    }
    void paint(QPainter *painter, const QRectF &rect) const override
    {
        painter->save();
        painter->setPen(QColor(0x9E, 0x9E, 0x9E));
        painter->setBrush(QColor(0xF5, 0xF5, 0xF5));
        painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter->setFont(m_font);
        painter->drawText(rect, Qt::AlignCenter, label());
        painter->restore();
    }

private:
    QString label() const { return QLatin1Char('[') + m_type + QLatin1Char(']'); }
    QString m_type;
    QFont m_font;
};

QString styleKey(const QTextFormat &format, const QFont &font)
{
    QString key = format.stringProperty(EmbedTypeProperty);
    key += QChar(0);
    key += format.stringProperty(AttributesProperty);
    key += QChar(0);
    key += font.key();
    return key;
}

QString dataKey(const QVariant &data, const QTextFormat &format)
{
    return data.typeId() == QMetaType::QString ? data.toString()
                                               : textdoc::embedOf(format).dataText();
}

// Half the x-height that QTextDocument uses to centre objects aligned to the middle.
qreal halfXHeight(const QTextFormat &format)
{
    const QFontMetrics metrics(format.toCharFormat().font());
    return metrics.xHeight() / 2.0;
}

} // namespace

EmbedObjectHandler::EmbedObjectHandler(Controller *controller)
    : QObject(controller)
    , m_controller(controller)
{}

EmbedContext EmbedObjectHandler::context(const QTextFormat &format, int position) const
{
    EmbedContext context;
    context.embed = textdoc::embedOf(format);
    context.position = position;
    context.controller = m_controller;
    context.format = format.toCharFormat();
    context.attributes = formatAttributes(format);
    context.font = context.format.font().resolve(m_controller->textDocument()->defaultFont());
    context.widget = m_controller->view();
    context.readOnly = m_controller->isReadOnly();
    return context;
}

std::shared_ptr<EmbedView> EmbedObjectHandler::view(const QTextFormat &format, int position)
{
    const QFont font =
        format.toCharFormat().font().resolve(m_controller->textDocument()->defaultFont());
    const QVariant data = format.property(EmbedDataProperty);
    const bool textData = data.typeId() == QMetaType::QString;
    ViewKey key{styleKey(format, font), textData ? data.toString() : QString()};
    if (textData) {
        // The same buffer, kept alive by the entry, holds the same text.
        for (auto it = m_viewsBySeenData.constFind(key.data.constData());
             it != m_viewsBySeenData.constEnd() && it.key() == key.data.constData(); ++it) {
            if (it->data.size() == key.data.size() && it->style == key.style) {
                return it->view;
            }
        }
    } else {
        key.data = dataKey(data, format);
    }
    const auto remember = [&](const std::shared_ptr<EmbedView> &view) {
        if (textData) {
            m_viewsBySeenData.insert(key.data.constData(), {key.data, key.style, view});
        }
    };
    if (auto found = m_views.constFind(key); found != m_views.constEnd()) {
        remember(*found);
        return *found;
    }
    const EmbedContext ctx = context(format, position);
    std::shared_ptr<EmbedView> built;
    const EmbedBuilder *builder = m_controller->embedBuilder(ctx.embed.type);
    if (!builder) {
        built = std::make_shared<UnknownEmbedView>(ctx.embed.type, font);
    } else {
        try {
            built = builder->build(ctx);
            if (!built) {
                built = builder->errorView(ctx, QStringLiteral("the builder drew nothing"));
            }
        } catch (const std::exception &error) {
            built = builder->errorView(ctx, QString::fromUtf8(error.what()));
        } catch (...) {
            built = builder->errorView(ctx, QStringLiteral("unknown error"));
        }
    }
    if (m_views.size() > 4096 || m_viewsBySeenData.size() > 4096) {
        clear();
    }
    m_views.insert(key, built);
    remember(built);
    return built;
}

QRectF EmbedObjectHandler::contentRect(const EmbedView &view, const QTextFormat &format,
                                       const QRectF &objectRect)
{
    const QSizeF size = view.size();
    const qreal baseline = view.baseline();
    if (baseline < 0) {
        return {objectRect.topLeft(), size};
    }
    // The object is centred on the text's middle (ascent (H + x) / 2, descent (H - x) / 2
    // with x half the x-height); padding above puts the drawing's baseline on the text's.
    const qreal x = halfXHeight(format);
    const qreal top = (objectRect.height() + x) / 2 - baseline;
    return {QPointF(objectRect.left(), objectRect.top() + top), size};
}

QSizeF EmbedObjectHandler::intrinsicSize(QTextDocument *, int position, const QTextFormat &format)
{
    const std::shared_ptr<EmbedView> v = view(format, position);
    const QSizeF size = v->size();
    const qreal baseline = v->baseline();
    if (baseline < 0) {
        return size;
    }
    const qreal ascent = std::clamp(baseline, 0.0, size.height());
    const qreal descent = size.height() - ascent;
    const qreal x = halfXHeight(format);
    const qreal height = std::max({ascent + descent, 2 * ascent - x, 2 * descent + x});
    return {size.width(), height};
}

void EmbedObjectHandler::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *,
                                    int position, const QTextFormat &format)
{
    const std::shared_ptr<EmbedView> v = view(format, position);
    painter->save();
    v->paint(painter, contentRect(*v, format, rect));
    painter->restore();
}

void EmbedObjectHandler::clear()
{
    m_views.clear();
    m_viewsBySeenData.clear();
}

} // namespace richtext
