#pragma once

#include "backend_error.h"

#include <optional>
#include <utility>

// The value of a backend request, or why there is none.
template<typename T> class BackendResult
{
public:
    // An empty result counts as a failure (needed where a result must be made before it is
    // known, as QCoro::waitFor does).
    BackendResult()
        : m_error(BackendError::type(QStringLiteral("No result")))
    {}
    BackendResult(T value)
        : m_value(std::move(value))
    {}
    BackendResult(BackendError error)
        : m_error(std::move(error))
    {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }

    // Only when !ok().
    const BackendError &error() const { return *m_error; }

    // The value, or a BackendException with the error.
    const T &valueOrThrow() const
    {
        if (m_error) {
            throw BackendException(*m_error);
        }
        return *m_value;
    }

private:
    std::optional<T> m_value;
    std::optional<BackendError> m_error;
};

struct BackendDone
{};
using BackendStatus = BackendResult<BackendDone>;
