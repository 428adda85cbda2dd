#pragma once

#include <QtGlobal>

#include <clocale>
#include <locale.h>

// While it lives, the C library on the calling thread writes and reads numbers as the C locale
// does ("0.7"), whatever the process's locale: the application object sets LC_NUMERIC from the
// user's environment, where printf writes "0,7". For libraries that write numbers into files
// through printf (libxlsxwriter); the rest of the process and other threads are untouched.
class CNumericLocale final
{
public:
    CNumericLocale();
    ~CNumericLocale();
    Q_DISABLE_COPY_MOVE(CNumericLocale)

private:
    locale_t m_locale = locale_t(nullptr);   // this thread's locale with C numbers
    locale_t m_previous = locale_t(nullptr); // what the thread used before
};
