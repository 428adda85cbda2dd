#pragma once

#include "credential_store.h"

#include <QHash>

// In-memory credential store for tests. setUnavailable() makes every call fail as a desktop
// without a running Secret Service does.
class FakeCredentialStore final : public CredentialStore
{
public:
    QCoro::Task<ReadResult> read(QString service, QString account) override;
    QCoro::Task<QString> write(QString service, QString account, QByteArray data) override;
    QCoro::Task<QString> remove(QString service, QString account) override;

    void setUnavailable(bool unavailable) { m_unavailable = unavailable; }
    bool contains(const QString &service, const QString &account) const;
    int size() const { return int(m_entries.size()); }

private:
    static QString entryKey(const QString &service, const QString &account);

    QHash<QString, QByteArray> m_entries;
    bool m_unavailable = false;
};
