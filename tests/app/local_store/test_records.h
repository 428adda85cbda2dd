/*
 * Gives the store's tests three record types, registers them with a type registry, and turns hex
 * text into bytes for them. A registration pairs a write function with a read function under a
 * fixed type id. Sample and Shelf address their values by index, Binned by position alone. Sample
 * is registered ahead of Shelf and Binned, which both hold Samples. A read function returns
 * nullopt unless ok() still holds after its last read.
 */
#pragma once

#include "local_store/type_registry.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <optional>

// Small record types for the store's tests, in the shapes the application's records take.
struct Sample
{
    QString name;
    qint64 count = 0;
    std::optional<DateTime> when;
    QStringList tags;

    friend bool operator==(const Sample &, const Sample &) = default;
};

// A recycle-bin-like entry: three values without count or indices.
struct Binned
{
    Sample sample;
    QString previousKey;
    qint64 deletedAtMs = 0;

    friend bool operator==(const Binned &, const Binned &) = default;
};

// A record that holds records: an optional one and a list of them, its fields written out of
// index order (the stored form has them in order).
struct Shelf
{
    QString label;
    std::optional<Sample> first;
    QList<Sample> samples;
    double weight = 0;

    // Compares weight exactly, with no tolerance, so a stored shelf must come back with the same
    // double; a NaN weight would make a shelf unequal even to itself.
    friend bool operator==(const Shelf &, const Shelf &) = default;
};

// The tags noted here are the id plus 32: 5 gives 37, 6 gives 38 and 60 gives 92.
inline constexpr int sampleTypeId = 5;  // tag 37
inline constexpr int shelfTypeId = 6;   // tag 38
inline constexpr int binnedTypeId = 60; // tag 92

inline void registerTestRecords(TypeRegistry &registry)
{
    EXPECT_TRUE(registry
                    .registerRecord<Sample>(
                        sampleTypeId, QStringLiteral("Sample"),
                        [](RecordWriter &w, const Sample &s) {
                            w.write(0, s.name);
                            w.write(1, s.count);
                            w.write(2, s.when);
                            w.write(3, s.tags);
                        },
                        [](RecordReader &r) -> std::optional<Sample> {
                            Sample s;
                            s.name = r.required<QString>(0);
                            s.count = r.required<qint64>(1);
                            s.when = r.optional<DateTime>(2);
                            s.tags = r.required<QStringList>(3);
                            // Asked once, after all four reads, so a Sample filled only in part is
                            // dropped instead of returned.
                            if (!r.ok()) {
                                return std::nullopt;
                            }
                            return s;
                        })
                    .ok());
    EXPECT_TRUE(registry
                    .registerRecord<Shelf>(
                        shelfTypeId, QStringLiteral("Shelf"),
                        [](RecordWriter &w, const Shelf &s) {
                            // Each value carries its index, so the calls may come in any order,
                            // but the numbers must match those the reader asks for.
                            w.write(2, s.samples);
                            w.write(0, s.label);
                            w.write(3, s.weight);
                            w.write(1, s.first);
                        },
                        [](RecordReader &r) -> std::optional<Shelf> {
                            Shelf s;
                            s.label = r.required<QString>(0);
                            s.first = r.optional<Sample>(1);
                            s.samples = r.required<QList<Sample>>(2);
                            s.weight = r.required<double>(3);
                            if (!r.ok()) {
                                return std::nullopt;
                            }
                            return s;
                        })
                    .ok());
    EXPECT_TRUE(registry
                    .registerRawRecord<Binned>(
                        binnedTypeId, QStringLiteral("Binned"),
                        [](RawRecordWriter &w, const Binned &b) {
                            // Nothing but the order tells these values apart: the reader has to
                            // call next() for the same types in the same sequence.
                            w.write(b.sample);
                            w.write(b.previousKey);
                            w.write(b.deletedAtMs);
                        },
                        [](RawRecordReader &r) -> std::optional<Binned> {
                            Binned b;
                            b.sample = r.next<Sample>();
                            b.previousKey = r.next<QString>();
                            b.deletedAtMs = r.next<qint64>();
                            if (!r.ok()) {
                                return std::nullopt;
                            }
                            return b;
                        })
                    .ok());
}

// Spaces may group the digits, as fromHex skips characters that are not hex: "0a ff" gives the two
// bytes 0x0a and 0xff.
inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}
