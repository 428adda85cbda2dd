/*
 * Runs tables of map inputs against a record's fromMap function: rows take a base map, with() and
 * without() alter a copy of it, and runMapCases checks the record read or the type of exception
 * thrown.
 */
#pragma once

#include "class_services/record_error.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

// Shared pieces of the map-form tables.

enum class Outcome { Ok, TypeError, FormatError };

template<typename Record> struct MapCase
{
    const char *name;
    QVariantMap input;
    Outcome outcome = Outcome::Ok;
    // Compared in Ok rows only; failure rows leave it at its default.
    Record expected = {};
};

inline QVariant nullValue()
{
    // A valid variant holding nullptr, for which isNull() is true: the key is present with no
    // value, unlike after without().
    return QVariant::fromValue(nullptr);
}

// A map from UTF-8 keys: M({{"a", 1}, {"b", u"x"_s}}).
inline QVariantMap M(std::initializer_list<std::pair<const char *, QVariant>> entries)
{
    QVariantMap map;
    for (const auto &[key, value] : entries) {
        map.insert(QString::fromUtf8(key), value);
    }
    return map;
}

// The map is taken by value, so the caller's map stays unchanged and calls can be nested.
inline QVariantMap with(QVariantMap map, const char *key, const QVariant &value)
{
    map.insert(QString::fromUtf8(key), value);
    return map;
}

inline QVariantMap without(QVariantMap map, const char *key)
{
    map.remove(QString::fromUtf8(key));
    return map;
}

// Runs every row through fromMap: the record expected, or the failure expected.
template<typename Record, typename FromMap>
void runMapCases(const std::vector<MapCase<Record>> &cases, FromMap fromMap)
{
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        switch (c.outcome) {
        case Outcome::Ok:
            try {
                EXPECT_TRUE(fromMap(c.input) == c.expected);
            } catch (const RecordError &e) {
                // Reported here instead of being let out of the loop, so the rows after this one
                // still run.
                ADD_FAILURE() << "unexpected failure: " << e.what();
            }
            break;
        case Outcome::TypeError:
            EXPECT_THROW(fromMap(c.input), RecordTypeError);
            break;
        case Outcome::FormatError:
            EXPECT_THROW(fromMap(c.input), RecordFormatError);
            break;
        }
    }
}
