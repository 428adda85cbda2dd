#include "providers/embed_builders.h"

#include "providers/image_embed.h"
#include "richtext/controller.h"

void registerEmbedBuilders(richtext::Controller *controller)
{
    if (!controller) {
        return;
    }
    // Fraction, root, integration, matrix and table builders are registered here, before the
    // image builder, as they become available.
    controller->registerEmbedBuilder(std::make_shared<ImageEmbedBuilder>());
}
