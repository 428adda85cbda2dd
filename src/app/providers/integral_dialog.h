#pragma once

#include "providers/embed_data.h"

#include <QString>

// How the integral dialog inserts: the Insert button stores the texts as typed, Enter in the
// variable field stores the integrand and the variable converted from typed shorthand.
enum class IntegralInsertMode { Button, EnterInVariable };

// The embed data for the dialog's four texts: each trimmed; an empty limit is none, an
// empty integrand "1", an empty variable "x". Limits are never converted.
IntegrationData integrationFromFields(const QString &lower, const QString &upper,
                                      const QString &integrand, const QString &variable,
                                      IntegralInsertMode mode);
