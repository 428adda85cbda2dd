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
// build them again. A data text the handler has seen is found again by the identity of its
// shared buffer, without reading it: a picture's data holds megabytes, and layout and painting
// ask for its view at every keystroke on its line.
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
    // The style part of a view's key: the type, the attributes and the resolved font.
    struct ViewKey
    {
        QString style;
        QString data;
        friend bool operator==(const ViewKey &, const ViewKey &) = default;
        friend size_t qHash(const ViewKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.style, key.data);
        }
    };
    struct SeenData
    {
        QString data; // holds the buffer, so that no other text can take its address
        QString style;
        std::shared_ptr<EmbedView> view;
    };

    Controller *m_controller;
    QHash<ViewKey, std::shared_ptr<EmbedView>> m_views;
    QMultiHash<const QChar *, SeenData> m_viewsBySeenData;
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
