#pragma once

#include <QString>

#include <stdexcept>

// Failures of converting a record from its map or stored form. A conversion fails as a
// whole: no partial record is produced.
class RecordError : public std::runtime_error
{
public:
    explicit RecordError(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
};

// A required value is missing or null, or a value has another kind than the record states.
class RecordTypeError : public RecordError
{
public:
    using RecordError::RecordError;
};

// A text that should hold base64 bytes or an ISO-8601 date-time does not.
class RecordFormatError : public RecordError
{
public:
    using RecordError::RecordError;
};

// A value lies outside the range its kind can hold (a date-time beyond the calendar).
class RecordRangeError : public RecordError
{
public:
    using RecordError::RecordError;
};
