// PURPOSE: fills the run context from Install.ini and the built-in product defaults.
#ifndef SETUP_SETTINGS_INSTALL_SETTINGS_H
#define SETUP_SETTINGS_INSTALL_SETTINGS_H

struct RunContext;

// Built-in defaults of each product, indexed by the product code 0 to 6. Consulted only
// for an absent "prdkey", "dpath", "cline" or "NTMsg".
struct ProductDefaultsRow {
    const char* productName;
    const char* productKey;
    const char* cdDirValueName;
    const char* installerCommand;
};
const int kProductCount = 7;
extern const ProductDefaultsRow ProductDefaults[kProductCount];

// 1 when the run context is filled; 0 when the settings file is missing or names no valid
// product code, after the failure has been reported.
int LoadInstallSettings(RunContext& context);

#endif
