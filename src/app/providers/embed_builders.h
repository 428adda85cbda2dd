#pragma once

namespace richtext {
class Controller;
}

// Registers the embed builders of the system on a field's or viewer's controller, in this
// order: fraction, root, integration, matrix, table, image. So every embed of a document is
// drawn the same wherever it is shown. The builders of the math and table embeds are added to
// the list in embed_builders.cpp by the files that define them.
void registerEmbedBuilders(richtext::Controller *controller);

// The same builders, in the same order, for a read-only view whose document is never stored
// (previews, reviews, marking): a tap on a table opens nothing there, because an edited table
// would only change what the view shows.
void registerViewerEmbedBuilders(richtext::Controller *controller);
