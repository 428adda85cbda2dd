#pragma once

#include "credentials/credential_store.h"

#include <chrono>

// The credential store over qtkeychain: the Secret Service on Linux (gnome-keyring, KWallet),
// the keychain on macOS. Nothing is ever written to a plain file when no store is running:
// such a desktop answers Unavailable. A store that does not answer within the time-out (for
// example a locked keyring whose unlock prompt is never answered) answers Unavailable too.
// Every call runs on one thread of the keychain's own, whose event loop answers the keyring's
// steps whatever the caller's thread is busy with; the outcome reaches the caller on its thread.
class KeychainCredentialStore final : public CredentialStore
{
public:
    explicit KeychainCredentialStore(
        std::chrono::milliseconds timeout = std::chrono::milliseconds(60000));

    QCoro::Task<ReadResult> read(QString service, QString account) override;
    QCoro::Task<QString> write(QString service, QString account, QByteArray data) override;
    QCoro::Task<QString> remove(QString service, QString account) override;

private:
    std::chrono::milliseconds m_timeout;
};
