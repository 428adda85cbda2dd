#pragma once

#include <QString>

// Outcome of a store operation: success, or failure with a message for logs and users.
struct [[nodiscard]] StoreResult
{
    QString error; // empty on success

    static StoreResult success() { return {}; }
    static StoreResult failure(QString message) { return StoreResult{std::move(message)}; }

    bool ok() const { return error.isEmpty(); }
    explicit operator bool() const { return ok(); }
};
