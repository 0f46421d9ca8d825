// PURPOSE: the built-in defaults of each product, indexed by the product code 0 to 6.
// Portable (no <windows.h>): the release tool checks a CD against the same table.
#ifndef SETUP_SETTINGS_PRODUCT_DEFAULTS_H
#define SETUP_SETTINGS_PRODUCT_DEFAULTS_H

#include "base/install_format.h"

struct ProductDefaultsRow {
    const char* productName;
    const char* productKey;
    const char* cdDirValueName;
    const char* installerCommand;
};

// Consulted only for an absent "prdkey", "dpath", "cline" or "NTMsg".
extern const ProductDefaultsRow ProductDefaults[kProductCodeCount];

#endif
