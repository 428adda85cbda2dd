/*
 * Keeps record adapters findable by type id, for reading, and by C++ type, for writing, along with
 * the splits that divide a type into two parts. Both registration paths check for conflicts before
 * they change a map, log a refusal and return it as a failed result. Registering a split also
 * registers an adapter for its head, so it uses up a type id as well.
 */
#include "local_store/type_registry.h"

#include "local_store/store_log.h"

#include <limits>

const RecordAdapter *TypeRegistry::adapterForTypeId(int typeId) const
{
    const auto it = m_byId.find(typeId);
    return it == m_byId.end() ? nullptr : it->second.get();
}

const RecordAdapter *TypeRegistry::adapterForType(std::type_index type) const
{
    const auto it = m_byType.find(type);
    return it == m_byType.end() ? nullptr : it->second.get();
}

QString TypeRegistry::typeName(std::type_index type) const
{
    if (const RecordAdapter *adapter = adapterForType(type)) {
        return adapter->typeName;
    }
    // The fallback lets messages name a type that has no adapter.
    return QString::fromLatin1(type.name());
}

// Both checks run before either map changes, so a refused adapter leaves the registry as it was.
StoreResult TypeRegistry::add(std::shared_ptr<RecordAdapter> adapter)
{
    if (adapter->typeId < 0 || adapter->typeId > maxTypeId) {
        const QString error = QStringLiteral("Type id %1 of %2 is outside 0..%3")
                                  .arg(adapter->typeId)
                                  .arg(adapter->typeName)
                                  .arg(maxTypeId);
        qCWarning(lcStore).noquote() << error;
        return StoreResult::failure(error);
    }
    if (m_byId.count(adapter->typeId) != 0) {
        const QString error = QStringLiteral("Type id %1 already has an adapter (%2)")
                                  .arg(adapter->typeId)
                                  .arg(m_byId.at(adapter->typeId)->typeName);
        qCWarning(lcStore).noquote() << error;
        return StoreResult::failure(error);
    }
    // Both maps share this one adapter. If a type is registered under id 4 and then 9, both ids
    // are found by lookup, but the second emplace by type does nothing, so lookup by type still
    // gives 4.
    std::shared_ptr<const RecordAdapter> shared = std::move(adapter);
    m_byId.emplace(shared->typeId, shared);
    m_byType.emplace(shared->type, shared); // the first adapter of a type writes it
    return StoreResult::success();
}

const RecordSplit *TypeRegistry::splitFor(std::type_index type) const
{
    const auto it = m_splits.find(type);
    return it == m_splits.end() ? nullptr : it->second.get();
}

// The split is recorded last, so a head id that is out of range or taken leaves no split behind.
// The heads of all splits have the same C++ type, so lookup by type finds only the first head
// adapter; the others are reached by their ids.
StoreResult TypeRegistry::addSplit(std::shared_ptr<RecordSplit> split, const QString &headName)
{
    if (m_splits.count(split->type) != 0) {
        const QString error =
            QStringLiteral("%1 is already kept in two parts").arg(typeName(split->type));
        qCWarning(lcStore).noquote() << error;
        return StoreResult::failure(error);
    }
    // The head's stored form: the part's key and the rest, read back as a SplitHead. Heads are
    // written by the store itself under the split's own type id (see StoreCodec::buildHeadFrame).
    StoreResult added = registerRecord<SplitHead>(
        split->headTypeId, headName,
        [](RecordWriter &w, const SplitHead &head) {
            // Widened because stored integers are signed 64-bit; every quint32 key fits.
            w.write(0, qint64(head.partKey));
            w.writeValue(1, head.rest);
        },
        [](RecordReader &r) -> std::optional<SplitHead> {
            const auto partKey = r.required<qint64>(0);
            if (!r.ok()) {
                return std::nullopt;
            }
            // Checked before narrowing: 4294967296 would otherwise wrap to key 0 and point to
            // another frame.
            if (partKey < 0 || partKey > qint64(std::numeric_limits<quint32>::max())) {
                r.fail(QStringLiteral("The key of a kept part is out of range"));
                return std::nullopt;
            }
            return SplitHead{quint32(partKey), r.value(1)};
        });
    if (!added) {
        return added;
    }
    m_splits.emplace(split->type, std::move(split));
    return StoreResult::success();
}
