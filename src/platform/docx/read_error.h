#pragma once

#include <QString>

#include <exception>
#include <string>

namespace docx {

// Why a .docx package could not be read: its bytes are not a readable Word document (not a ZIP
// archive, a damaged entry, a part that is not UTF-8 or not well-formed XML), or it is larger
// than the limits allow.
struct ReadError
{
    enum class Kind { Unreadable, TooLarge };

    Kind kind = Kind::Unreadable;
    // The text shown to the user.
    QString message;
    // What failed, for the log; never shown.
    QString detail;

    static ReadError unreadable(const QString &detail);
    static ReadError tooLarge(const QString &detail);
    // The reader itself cannot run (a library it needs cannot be loaded): the file may be fine,
    // so the text shown says why.
    static ReadError readerUnavailable(const QString &reason);
};

// Thrown by the package and the XML reader; the importers catch it and return the error.
class ReadFailure : public std::exception
{
public:
    explicit ReadFailure(ReadError error);

    const ReadError &error() const { return m_error; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    ReadError m_error;
    std::string m_what;
};

} // namespace docx
