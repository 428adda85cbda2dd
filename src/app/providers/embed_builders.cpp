#include "providers/embed_builders.h"

#include "providers/image_embed.h"
#include "providers/math_embeds.h"
#include "providers/table_embed.h"
#include "richtext/controller.h"

void registerEmbedBuilders(richtext::Controller *controller)
{
    if (!controller) {
        return;
    }
    controller->registerEmbedBuilder(std::make_shared<FractionEmbedBuilder>());
    controller->registerEmbedBuilder(std::make_shared<RootEmbedBuilder>());
    controller->registerEmbedBuilder(std::make_shared<IntegrationEmbedBuilder>());
    controller->registerEmbedBuilder(std::make_shared<MatrixEmbedBuilder>());
    controller->registerEmbedBuilder(std::make_shared<TableEmbedBuilder>());
    controller->registerEmbedBuilder(std::make_shared<ImageEmbedBuilder>());
}
