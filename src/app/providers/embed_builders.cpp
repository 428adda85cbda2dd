/*
 * Registers the six embed builders on a controller through one shared routine; the two public
 * functions differ only in the table builder they pass to it. The viewer's table builder lets the
 * ordinary one build the view, then wraps it in a view that forwards size, baseline and painting
 * but no taps.
 */
#include "providers/embed_builders.h"

#include "providers/image_embed.h"
#include "providers/math_embeds.h"
#include "providers/table_embed.h"
#include "richtext/controller.h"

namespace {

// Draws what another view draws and ignores taps.
class UntappableView final : public richtext::EmbedView
{
public:
    explicit UntappableView(std::shared_ptr<richtext::EmbedView> inner)
        : m_inner(std::move(inner))
    {}

    QSizeF size() const override { return m_inner->size(); }
    qreal baseline() const override { return m_inner->baseline(); }
    void paint(QPainter *painter, const QRectF &rect) const override
    {
        m_inner->paint(painter, rect);
    }
    // Not forwarded to the inner view: a table that does not react to a tap should not show a
    // pointer that promises it.
    Qt::CursorShape cursorShape() const override { return Qt::ArrowCursor; }

private:
    // Shared ownership keeps the drawn view alive for as long as its wrapper.
    std::shared_ptr<richtext::EmbedView> m_inner;
};

// The table builder of views that never store their document.
class ViewerTableEmbedBuilder final : public richtext::EmbedBuilder
{
public:
    // The same key as the ordinary table builder, so the same embeds of a document are matched to
    // this one.
    QString key() const override { return m_table.key(); }
    std::shared_ptr<richtext::EmbedView> build(const richtext::EmbedContext &context) const override
    {
        return std::make_shared<UntappableView>(m_table.build(context));
    }
    QString toPlainText(const richtext::Embed &embed) const override
    {
        return m_table.toPlainText(embed);
    }

private:
    TableEmbedBuilder m_table;
};

void registerAll(richtext::Controller *controller,
                 std::shared_ptr<const richtext::EmbedBuilder> table)
{
    // A null controller is accepted and nothing is registered.
    if (!controller) {
        return;
    }
    controller->registerEmbedBuilder(std::make_shared<FractionEmbedBuilder>());
    controller->registerEmbedBuilder(std::make_shared<RootEmbedBuilder>());
    controller->registerEmbedBuilder(std::make_shared<IntegrationEmbedBuilder>());
    controller->registerEmbedBuilder(std::make_shared<MatrixEmbedBuilder>());
    controller->registerEmbedBuilder(std::move(table));
    controller->registerEmbedBuilder(std::make_shared<ImageEmbedBuilder>());
}

} // namespace

void registerEmbedBuilders(richtext::Controller *controller)
{
    registerAll(controller, std::make_shared<TableEmbedBuilder>());
}

void registerViewerEmbedBuilders(richtext::Controller *controller)
{
    registerAll(controller, std::make_shared<ViewerTableEmbedBuilder>());
}
