/*
 * Holds the global settings and maps scheme numbers 0 to 8 to printed names.
 */
#include "base/settings.h"

#include <cassert>

Settings settings;

const char* SchemeName(int scheme) {
    assert(scheme >= 0 && scheme < SchemeCount);
    return schemeNames[scheme].printed;
}
