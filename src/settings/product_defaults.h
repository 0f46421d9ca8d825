// PURPOSE: the built-in defaults of each product, indexed by the product code 0 to 6.
// Portable (no <windows.h>): the release tool checks a CD against the same table.
#ifndef SETUP_SETTINGS_PRODUCT_DEFAULTS_H
#define SETUP_SETTINGS_PRODUCT_DEFAULTS_H

struct ProductDefaultsRow {
    const char* productName;
    const char* productKey;
    const char* cdDirValueName;
    const char* installerCommand;
};

const int kProductCount = 7;
// Consulted only for an absent "prdkey", "dpath", "cline" or "NTMsg".
extern const ProductDefaultsRow ProductDefaults[kProductCount];

#endif
