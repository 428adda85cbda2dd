/*
 * Finds the operation covering the position by summing lengths, then grows the range both ways
 * until a value differs or the list ends.
 */
#include "attribute_run.h"

namespace richtext {

TextRange findAttributeRange(const QList<Op> &operations, int position, const QString &key)
{
    const TextRange none{position, position};
    int start = 0;
    qsizetype found = -1;
    for (qsizetype i = 0; i < operations.size(); ++i) {
        const int length = operations.at(i).length();
        // With lengths 3, 4 and 2, position 3 is past the first operation (0 to 3) and falls in
        // the second (3 to 7).
        if (position >= start && position < start + length) {
            found = i;
            break;
        }
        start += length;
    }
    if (found < 0) {
        return none;
    }
    const QJsonValue value = operations.at(found).attributes().value(key);
    // An explicit null counts as no value, so neighbouring nulls never form a run.
    if (value.isUndefined() || value.isNull()) {
        return none;
    }
    const auto sameValue = [&](qsizetype i) {
        return operations.at(i).attributes().value(key) == value;
    };
    TextRange range{start, start + operations.at(found).length()};
    for (qsizetype i = found - 1; i >= 0 && sameValue(i); --i) {
        range.start -= operations.at(i).length();
    }
    for (qsizetype i = found + 1; i < operations.size() && sameValue(i); ++i) {
        range.end += operations.at(i).length();
    }
    return range;
}

} // namespace richtext
