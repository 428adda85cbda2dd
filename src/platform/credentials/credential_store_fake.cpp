/*
 * Keeps entries in one hash under a key joined from service and account. While the store is marked
 * unavailable, read, write and remove return before they touch the hash, so earlier entries are
 * there again afterwards.
 */
#include "credential_store_fake.h"

QString FakeCredentialStore::entryKey(const QString &service, const QString &account)
{
    // Without the separator, "ab" with "c" and "a" with "bc" would share the key "abc".
    return service + QChar(u'\x1f') + account;
}

bool FakeCredentialStore::contains(const QString &service, const QString &account) const
{
    // Ignores m_unavailable, so stored entries can be checked even then.
    return m_entries.contains(entryKey(service, account));
}

QCoro::Task<CredentialStore::ReadResult> FakeCredentialStore::read(QString service, QString account)
{
    if (m_unavailable) {
        co_return ReadResult{Status::Unavailable, {}, QStringLiteral("No credential store")};
    }
    const auto it = m_entries.constFind(entryKey(service, account));
    if (it == m_entries.cend()) {
        co_return ReadResult{Status::NotFound, {}, {}};
    }
    co_return ReadResult{Status::Ok, *it, {}};
}

QCoro::Task<QString> FakeCredentialStore::write(QString service, QString account, QByteArray data)
{
    if (m_unavailable) {
        co_return QStringLiteral("No credential store");
    }
    m_entries.insert(entryKey(service, account), data);
    co_return QString();
}

QCoro::Task<QString> FakeCredentialStore::remove(QString service, QString account)
{
    if (m_unavailable) {
        co_return QStringLiteral("No credential store");
    }
    m_entries.remove(entryKey(service, account));
    co_return QString();
}
