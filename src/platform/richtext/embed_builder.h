#pragma once

#include "delta.h"

#include <QFont>
#include <QJsonObject>
#include <QSizeF>
#include <QTextCharFormat>

#include <memory>

class QPainter;
class QRectF;
class QWidget;

namespace richtext {

class Controller;

// What a builder knows about one embed when it draws it or when it is tapped.
struct EmbedContext
{
    Embed embed;
    // Position of the embed in the document at the time of the call (views are shared by
    // equal embeds, so a view must take the position from the context of a tap).
    int position = -1;
    // The document's controller; never null while a view is built or tapped.
    Controller *controller = nullptr;
    // The style in force at the embed: its inline attributes and the resolved font.
    QJsonObject attributes;
    QTextCharFormat format;
    QFont font;
    // The editor or viewer that shows the document (parent for dialogs), or null.
    QWidget *widget = nullptr;
    bool readOnly = false;
};

// The drawing of one embed, made by a builder and kept while the embed's data and style stay
// the same. Sizes are in logical pixels.
class EmbedView
{
public:
    virtual ~EmbedView() = default;

    virtual QSizeF size() const = 0;
    // Distance from the top of the drawing to its baseline, which then sits on the text's
    // baseline; a negative value centres the drawing on the middle of the text.
    virtual qreal baseline() const { return -1; }
    virtual void paint(QPainter *painter, const QRectF &rect) const = 0;
    // The pointer shape over the drawing (a hand for embeds that react to taps).
    virtual Qt::CursorShape cursorShape() const { return Qt::IBeamCursor; }
    // A click or tap on the drawing, in an editor or a viewer.
    virtual void tap(const EmbedContext &context) { Q_UNUSED(context); }
};

// Draws the embeds of one type. Register one per type on a controller (or on the editor or
// viewer, which forward to their controller).
class EmbedBuilder
{
public:
    virtual ~EmbedBuilder() = default;

    // The embed type this builder draws.
    virtual QString key() const = 0;
    // The drawing of one embed. May throw; the component then shows errorView instead.
    virtual std::shared_ptr<EmbedView> build(const EmbedContext &context) const = 0;
    // The embed's text in the plain-text form of a document (copying, export); the default
    // is the object-replacement character.
    virtual QString toPlainText(const Embed &embed) const;
    // Writes "Error building embed (<key>): <error>" to the debug log and returns the error
    // view: a small box with a border in the error colour holding an error icon.
    virtual std::shared_ptr<EmbedView> errorView(const EmbedContext &context,
                                                 const QString &error) const;
};

// The error view shared by every builder: a box with a 1-pixel border in the error colour,
// corners of radius 4, and an outlined error icon of size 18.
class ErrorEmbedView final : public EmbedView
{
public:
    QSizeF size() const override;
    void paint(QPainter *painter, const QRectF &rect) const override;
    static QColor errorColor();
};

} // namespace richtext
