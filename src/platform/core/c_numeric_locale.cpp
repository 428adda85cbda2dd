#include "c_numeric_locale.h"

CNumericLocale::CNumericLocale()
{
    // The thread's own locale with its numbers taken from "C"; its other categories stay.
    const locale_t base = duplocale(uselocale(locale_t(nullptr)));
    if (base == locale_t(nullptr)) {
        return;
    }
    m_locale = newlocale(LC_NUMERIC_MASK, "C", base);
    if (m_locale == locale_t(nullptr)) {
        freelocale(base);
        return;
    }
    m_previous = uselocale(m_locale);
}

CNumericLocale::~CNumericLocale()
{
    if (m_locale == locale_t(nullptr)) {
        return;
    }
    uselocale(m_previous);
    freelocale(m_locale);
}
