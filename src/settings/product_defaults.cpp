// PURPOSE: the built-in defaults of each product.
#include "settings/product_defaults.h"

const ProductDefaultsRow ProductDefaults[kProductCodeCount] = {
    {"", "", "", ""},
    {"Quillon Overseer", "", "StewardDownloadPath", "qnappins.exe stwdcfg.ini"},
    {"Quillon Bulwark Online", "Software\\Quillon\\Bulwark Online", "BwoDownloadPath",
     "qnappins.exe bwocfg.ini"},
    {"Quillon Rampart", "Software\\Quillon\\Rampart", "RmpDownloadPath", "qnappins.exe rmpcfg.ini"},
    {"Quillon Rampart Plus", "Software\\Quillon\\Rampart", "RmpDownloadPath",
     "qnappins.exe rmpcfg.ini"},
    {"Quillon Veil Service", "Software\\Quillon\\Veil Service", "VlsDownloadPath",
     "qnappins.exe vlscfg.ini"},
    {"Quillon JunkWarden", "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
     "JkwDownloadPath", "qnappins.exe jkwcfg.ini"},
};
