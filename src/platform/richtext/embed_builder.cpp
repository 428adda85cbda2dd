#include "embed_builder.h"

#include "logging.h"

#include <QPainter>
#include <QPainterPath>

namespace richtext {

QString EmbedBuilder::toPlainText(const Embed &embed) const
{
    Q_UNUSED(embed);
    return QString(kObjectReplacementChar);
}

std::shared_ptr<EmbedView> EmbedBuilder::errorView(const EmbedContext &context,
                                                   const QString &error) const
{
    Q_UNUSED(context);
    qCDebug(lcRichText).noquote()
        << QStringLiteral("Error building embed (%1): %2").arg(key(), error);
    return std::make_shared<ErrorEmbedView>();
}

QColor ErrorEmbedView::errorColor()
{
    return QColor(0xB0, 0x00, 0x20);
}

QSizeF ErrorEmbedView::size() const
{
    return {28, 28};
}

void ErrorEmbedView::paint(QPainter *painter, const QRectF &rect) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor color = errorColor();
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(color, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(box, 4, 4);
    // Outlined error icon: a ring with an exclamation mark, 18 across.
    const QRectF icon(rect.center().x() - 9, rect.center().y() - 9, 18, 18);
    painter->setPen(QPen(color, 1.6));
    painter->drawEllipse(icon.adjusted(1.5, 1.5, -1.5, -1.5));
    painter->drawLine(QPointF(icon.center().x(), icon.top() + 5),
                      QPointF(icon.center().x(), icon.top() + 10.5));
    painter->setBrush(color);
    painter->setPen(Qt::NoPen);
    painter->drawEllipse(QPointF(icon.center().x(), icon.top() + 13), 1.1, 1.1);
    painter->restore();
}

} // namespace richtext
