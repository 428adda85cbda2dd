#pragma once

#include "backend/backend_error.h"

#include <QString>

#include <exception>

// The user's sentence for a failed backend operation. A query error always yields one of the
// fixed texts; socket errors, time-outs and values of an unexpected kind have their own texts;
// everything else (auth errors included) yields fallback unchanged.
QString mapSupabaseError(const BackendError &error, const QString &fallback);

// The same for an exception caught by an operation: BackendException carries its error,
// RecordTypeError counts as a value of an unexpected kind, anything else gives fallback.
QString mapSupabaseError(const std::exception &error, const QString &fallback);

// For catch (...) where nothing is known about the error.
QString mapSupabaseError(std::exception_ptr error, const QString &fallback);
