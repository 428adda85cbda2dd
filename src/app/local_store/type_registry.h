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
    // Exactly one pair is set, depending on raw.
    std::function<void(RecordWriter &, const StoreRecord &)> write;
    std::function<std::optional<StoreRecord>(RecordReader &)> read;
    std::function<void(RawRecordWriter &, const StoreRecord &)> writeRaw;
    std::function<std::optional<StoreRecord>(RawRecordReader &)> readRaw;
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
        adapter->write = [write](RecordWriter &w, const StoreRecord &r) {
            write(w, *r.get<T>());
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
        adapter->writeRaw = [write](RawRecordWriter &w, const StoreRecord &r) {
            write(w, *r.get<T>());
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

    const RecordAdapter *adapterForTypeId(int typeId) const;
    const RecordAdapter *adapterForType(std::type_index type) const;
    template<class T> std::optional<int> typeIdOf() const
    {
        const RecordAdapter *adapter = adapterForType(typeid(T));
        return adapter ? std::optional<int>(adapter->typeId) : std::nullopt;
    }
    // The registered name of a C++ type, or its mangled name when none is registered.
    QString typeName(std::type_index type) const;

private:
    StoreResult add(std::shared_ptr<RecordAdapter> adapter);

    std::map<int, std::shared_ptr<const RecordAdapter>> m_byId;
    std::map<std::type_index, std::shared_ptr<const RecordAdapter>> m_byType;
};
