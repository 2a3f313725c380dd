// Scoped switch of the calling thread to the C locale, for locale-free printf and strtod.
#pragma once

#include <clocale>
#include <locale.h>

// Number text is always written and read in the C numeric locale, whatever locale the
// process runs in (a desktop locale would turn "2.5" into "2,5"). uselocale changes
// only the calling thread, so this is safe on worker threads.
inline locale_t BmCLocaleHandle()
{
    // Created once and never changed: shared read-only by every thread.
    static const locale_t handle = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return handle;
}

class BmCLocaleScope {
public:
    BmCLocaleScope() : m_previous(uselocale(BmCLocaleHandle())) {}
    ~BmCLocaleScope()
    {
        if (m_previous != static_cast<locale_t>(0)) uselocale(m_previous);
    }
    BmCLocaleScope(const BmCLocaleScope&) = delete;
    BmCLocaleScope& operator=(const BmCLocaleScope&) = delete;

private:
    locale_t m_previous;
};
