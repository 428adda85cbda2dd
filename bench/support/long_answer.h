/*
 * Builds a repeatable rich-text document for benchmarks by sending each word and each fraction to
 * the controller as its own small replacement, with no randomness, so equal arguments give the
 * same edits.
 */
#pragma once

#include "providers/embed_data.h"
#include "richtext/controller.h"

#include <QJsonObject>
#include <QStringList>

// Fills controller with a long essay answer: words in paragraphs of 50, a fraction after every
// words / embeds words.
inline void fillLongAnswer(richtext::Controller &controller, int words, int embeds)
{
    static const QStringList vocabulary = {QStringLiteral("momentum"),  QStringLiteral("is"),
                                           QStringLiteral("conserved"), QStringLiteral("when"),
                                           QStringLiteral("no"),        QStringLiteral("external"),
                                           QStringLiteral("force"),     QStringLiteral("acts")};
    for (int i = 0; i < words; ++i) {
        QString text = vocabulary.at(i % vocabulary.size());
        text += (i + 1) % 50 == 0 ? QStringLiteral("\n") : QStringLiteral(" ");
        // Inserts just before the last position, so each piece follows the earlier ones and the
        // document's final character stays last.
        controller.replaceText(controller.length() - 1, 0, text);
        // The step is rounded down: 100 words with 30 embeds gives a step of 3, hence 33
        // fractions.
        if (embeds > 0 && (i + 1) % (words / embeds) == 0) {
            const QString latex = QStringLiteral("\\frac{%1}{2}").arg(i);
            controller.replaceText(
                controller.length() - 1, 0,
                CustomBlockEmbed::fromData(kFractionEmbed,
                                           QJsonObject{{QStringLiteral("latex"), latex}}));
        }
    }
}
