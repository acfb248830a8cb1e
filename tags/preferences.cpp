/*
 * Hands out one process-wide Preferences object, built on first use.
 */
#include "tags/preferences.h"

namespace kst {

Preferences *Preferences::getSingleton()
{
    static Preferences instance;
    return &instance;
}

} // namespace kst
