#pragma once

#include <QString>

#include <optional>
#include <utility>

// The outcome of a backend operation as the calling screen sees it: whether it did what it was
// asked, a sentence for the user, and the operation's product (only on success). A success whose
// follow-up on this computer failed (the server has it; the local copy could not be written)
// carries a warning for the user as well.
template<typename T = void> struct [[nodiscard]] OperationResult
{
    bool success = false;
    QString message;
    std::optional<T> data;
    QString warning;

    static OperationResult ok(QString text, T value)
    {
        return OperationResult{true, std::move(text), std::move(value), {}};
    }
    static OperationResult failure(QString text)
    {
        return OperationResult{false, std::move(text), std::nullopt, {}};
    }
};

// Operations without a product.
template<> struct [[nodiscard]] OperationResult<void>
{
    bool success = false;
    QString message;
    QString warning;

    static OperationResult ok(QString text) { return OperationResult{true, std::move(text), {}}; }
    static OperationResult failure(QString text)
    {
        return OperationResult{false, std::move(text), {}};
    }
};
