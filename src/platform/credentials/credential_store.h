#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The desktop's secure credential store (the Secret Service here). Entries are addressed by a
// service name and an account name, like keychain items.
class CredentialStore
{
public:
    // Registry name of the service.
    static constexpr const char serviceName[] = "credentials";

    enum class Status { Ok, NotFound, Unavailable, Failed };

    struct ReadResult
    {
        Status status = Status::Failed;
        QByteArray data; // set when status is Ok
        QString error;   // set when status is Unavailable or Failed
    };

    virtual ~CredentialStore() = default;

    virtual QCoro::Task<ReadResult> read(QString service, QString account) = 0;
    // Returns an empty text on success, else the reason.
    virtual QCoro::Task<QString> write(QString service, QString account, QByteArray data) = 0;
    // Removing an entry that does not exist succeeds.
    virtual QCoro::Task<QString> remove(QString service, QString account) = 0;
};
