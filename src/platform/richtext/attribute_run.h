#pragma once

#include "delta.h"

#include <QList>
#include <QString>

// Runs of one inline attribute in a document: the longest stretch of directly adjacent
// operations that carry the same value under one key. The marking pages keep their highlight
// comments this way: each commented stretch carries "comment" (its text) beside "background",
// and neighbouring stretches with an equal comment text count as one.
namespace richtext {

// A range of document positions [start, end); positions count UTF-16 code units and an embed
// counts 1.
struct TextRange
{
    int start = 0;
    int end = 0;

    int length() const { return end - start; }
    bool isEmpty() const { return end <= start; }
    friend bool operator==(const TextRange &, const TextRange &) = default;
};

// The run of key at position among a document's operations: the operation covering position
// (its start <= position < its end), extended backwards and forwards over the directly
// adjacent operations whose value of key equals its own. When no operation covers position,
// or the one that does has no value under key, the empty range at position.
TextRange findAttributeRange(const QList<Op> &operations, int position, const QString &key);

} // namespace richtext
