#include "read_error.h"

namespace docx {

ReadError ReadError::unreadable(const QString &detail)
{
    return {Kind::Unreadable,
            QStringLiteral("This file could not be read as a Word document (.docx)."), detail};
}

ReadError ReadError::tooLarge(const QString &detail)
{
    return {Kind::TooLarge, QStringLiteral("This document is too large to import."), detail};
}

ReadError ReadError::readerUnavailable(const QString &reason)
{
    return {
        Kind::Unreadable,
        QStringLiteral("This file could not be read as a Word document (.docx): %1.").arg(reason),
        reason};
}

ReadFailure::ReadFailure(ReadError error)
    : m_error(std::move(error))
    , m_what(m_error.detail.toStdString())
{}

} // namespace docx
