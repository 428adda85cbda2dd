#pragma once

#include "local_store/record_io.h"
#include "local_store/store_result.h"
#include "local_store/store_value.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>

// A record type's stored form, type-erased. Built by TypeRegistry::registerRecord.
struct RecordAdapter
{
    int typeId = 0;
    std::type_index type = typeid(void);
    QString typeName;
    bool raw = false; // three-value form without count and indices
    // Exactly one pair is set, depending on raw. The writers take a record of the adapter's type.
    std::function<void(RecordWriter &, const void *)> write;
    std::function<std::optional<StoreRecord>(RecordReader &)> read;
    std::function<void(RawRecordWriter &, const void *)> writeRaw;
    std::function<std::optional<StoreRecord>(RawRecordReader &)> readRaw;
};

// What a store writes in place of a record that it keeps in two parts (see RecordSplit): the
// integer key of the frame that holds the fixed part, and the rest of the record.
struct SplitHead
{
    quint32 partKey = 0;
    StoreValue rest;
};

// A record type whose values carry a large part that does not change from one write to the next
// (an attempt's exam content, pictures included, beside its answers). A store opened for the type
// keeps that part once, in a frame of its own under an integer key, and each write of a value
// whose part is unchanged writes only the rest with the part's key (a SplitHead, stored as a
// record of headTypeId: field 0 the part's key, field 1 the rest). Readers of the store see the
// whole record; values written whole (by earlier versions) read as before.
struct RecordSplit
{
    std::type_index type = typeid(void);
    int headTypeId = 0;
    // Whether part (as part() gave it for an earlier value) is the part of record. Called on
    // every write: cheap when they share their data.
    std::function<bool(const StoreValue &part, const StoreRecord &record)> holdsPart;
    // The fixed part of record, and record without it; both written by the registry's adapters.
    std::function<StoreValue(const StoreRecord &record)> part;
    std::function<StoreValue(const StoreRecord &record)> rest;
    // The record again from its rest and its part; nothing (and an error) when they do not fit.
    std::function<std::optional<StoreRecord>(const StoreValue &rest, const StoreValue &part,
                                             QString *error)>
        join;
};

// The record adapters of a LocalStore, by application type id (0..223, stored as tag id+32)
// and by C++ type. Register every adapter once at start-up, before a store holding that type
// is opened:
//
//     registry.registerRecord<Exam>(4, "Exam", writeExam, readExam);
//
// Registering an id outside 0..223 or an id that already has an adapter fails. A value is
// written by the adapter registered first for its exact C++ type.
class TypeRegistry
{
public:
    static constexpr int maxTypeId = 223;

    template<class T>
    StoreResult registerRecord(int typeId, const QString &typeName,
                               std::function<void(RecordWriter &, const T &)> write,
                               std::function<std::optional<T>(RecordReader &)> read)
    {
        auto adapter = std::make_shared<RecordAdapter>();
        adapter->typeId = typeId;
        adapter->type = typeid(T);
        adapter->typeName = typeName;
        adapter->write = [write](RecordWriter &w, const void *record) {
            write(w, *static_cast<const T *>(record));
        };
        adapter->read = [read](RecordReader &r) -> std::optional<StoreRecord> {
            std::optional<T> value = read(r);
            if (!value) {
                return std::nullopt;
            }
            return StoreRecord::make<T>(std::move(*value));
        };
        return add(std::move(adapter));
    }

    // The raw form (tagged values one after another, no count): the recycle-bin entries.
    template<class T>
    StoreResult registerRawRecord(int typeId, const QString &typeName,
                                  std::function<void(RawRecordWriter &, const T &)> write,
                                  std::function<std::optional<T>(RawRecordReader &)> read)
    {
        auto adapter = std::make_shared<RecordAdapter>();
        adapter->typeId = typeId;
        adapter->type = typeid(T);
        adapter->typeName = typeName;
        adapter->raw = true;
        adapter->writeRaw = [write](RawRecordWriter &w, const void *record) {
            write(w, *static_cast<const T *>(record));
        };
        adapter->readRaw = [read](RawRecordReader &r) -> std::optional<StoreRecord> {
            std::optional<T> value = read(r);
            if (!value) {
                return std::nullopt;
            }
            return StoreRecord::make<T>(std::move(*value));
        };
        return add(std::move(adapter));
    }

    // Keeps values of T in two parts in the stores opened for T (see RecordSplit). headTypeId is
    // an application type id of its own (registered here for the stored form of SplitHead).
    template<class T>
    StoreResult registerSplit(
        int headTypeId, const QString &headName,
        std::function<bool(const StoreValue &part, const T &record)> holdsPart,
        std::function<StoreValue(const T &record)> part, std::function<T(const T &record)> rest,
        std::function<std::optional<T>(const T &rest, const StoreValue &part, QString *error)> join)
    {
        auto split = std::make_shared<RecordSplit>();
        split->type = typeid(T);
        split->headTypeId = headTypeId;
        split->holdsPart = [holdsPart](const StoreValue &p, const StoreRecord &r) {
            const T *record = r.get<T>();
            return record && holdsPart(p, *record);
        };
        split->part = [part](const StoreRecord &r) {
            return part(*r.get<T>());
        };
        split->rest = [rest](const StoreRecord &r) {
            return StoreValue::fromRecord(rest(*r.get<T>()));
        };
        split->join = [join](const StoreValue &r, const StoreValue &p,
                             QString *error) -> std::optional<StoreRecord> {
            const T *restRecord = r.recordPtr<T>();
            if (!restRecord) {
                *error = QStringLiteral("The rest of a record kept in two parts is of another "
                                        "type");
                return std::nullopt;
            }
            std::optional<T> whole = join(*restRecord, p, error);
            if (!whole) {
                return std::nullopt;
            }
            return StoreRecord::make<T>(std::move(*whole));
        };
        return addSplit(std::move(split), headName);
    }

    const RecordAdapter *adapterForTypeId(int typeId) const;
    const RecordAdapter *adapterForType(std::type_index type) const;
    template<class T> std::optional<int> typeIdOf() const
    {
        const RecordAdapter *adapter = adapterForType(typeid(T));
        return adapter ? std::optional<int>(adapter->typeId) : std::nullopt;
    }
    // The registered name of a C++ type, or its mangled name when none is registered.
    QString typeName(std::type_index type) const;
    // How values of type are kept in two parts, or nullptr.
    const RecordSplit *splitFor(std::type_index type) const;

private:
    StoreResult add(std::shared_ptr<RecordAdapter> adapter);
    StoreResult addSplit(std::shared_ptr<RecordSplit> split, const QString &headName);

    std::map<int, std::shared_ptr<const RecordAdapter>> m_byId;
    std::map<std::type_index, std::shared_ptr<const RecordAdapter>> m_byType;
    std::map<std::type_index, std::shared_ptr<const RecordSplit>> m_splits;
};
