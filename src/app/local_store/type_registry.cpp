#include "local_store/type_registry.h"

#include "local_store/store_log.h"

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
    return QString::fromLatin1(type.name());
}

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
    std::shared_ptr<const RecordAdapter> shared = std::move(adapter);
    m_byId.emplace(shared->typeId, shared);
    m_byType.emplace(shared->type, shared); // the first adapter of a type writes it
    return StoreResult::success();
}
