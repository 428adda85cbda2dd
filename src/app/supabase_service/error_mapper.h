#pragma once

#include "backend/backend_error.h"

#include <QString>

#include <exception>

// The user's sentence for a failed backend operation. A refusal for coming too often (429)
// says how long to wait, one for its size (413) says what the backend takes, a gateway's answer
// for an unreachable server (502, 503, 504 without a code of the API) says so; otherwise a query
// error always yields one of the fixed texts; socket errors, time-outs and values of an unexpected
// kind have their own texts; everything else (other auth errors included) yields fallback
// unchanged.
QString mapSupabaseError(const BackendError &error, const QString &fallback);

// The sentence for the right access key and password of an exam that has already started,
// which the server no longer hands out: "This exam has already started; it can no longer be
// downloaded."
QString examAlreadyStartedMessage();

// The sentence for a request the server refused for coming too often (429), with the wait it
// asked for: "Too many attempts. Please wait 45 seconds and try again."
QString rateLimitMessage(int waitSeconds);

// "Too large to send: the backend takes at most 100.0 MB in one request."
QString tooLargeMessage();

// The same for an exception caught by an operation: BackendException carries its error,
// RecordTypeError counts as a value of an unexpected kind, anything else gives fallback.
QString mapSupabaseError(const std::exception &error, const QString &fallback);

// For catch (...) where nothing is known about the error.
QString mapSupabaseError(std::exception_ptr error, const QString &fallback);
