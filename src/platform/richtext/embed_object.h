#pragma once

#include "embed_builder.h"

#include <QHash>
#include <QObject>
#include <QTextObjectInterface>

#include <memory>

namespace richtext {

class Controller;

// Draws the embeds of one controller's document through the registered builders. Views are
// kept per embed data and style, so equal embeds share one view and a layout pass does not
// build them again.
class EmbedObjectHandler final : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit EmbedObjectHandler(Controller *controller);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

    // The view of the embed with this format (built when missing).
    std::shared_ptr<EmbedView> view(const QTextFormat &format, int position);
    EmbedContext context(const QTextFormat &format, int position) const;
    // Where a view's drawing sits inside the object's rectangle.
    static QRectF contentRect(const EmbedView &view, const QTextFormat &format,
                              const QRectF &objectRect);
    void clear();

private:
    Controller *m_controller;
    QHash<QString, std::shared_ptr<EmbedView>> m_views;
};

// Zero-width objects standing for characters that QTextDocument keeps as breaks.
class LiteralObjectHandler final : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &) override { return {0, 1}; }
    void drawObject(QPainter *, const QRectF &, QTextDocument *, int, const QTextFormat &) override
    {}
};

} // namespace richtext
