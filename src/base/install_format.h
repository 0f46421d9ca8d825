// PURPOSE: what setup.exe and the release tool preinst must agree on: the sizes of the
// settings reads, the marker of a missing number, the value types of protected entries, the
// names of the progress log's registry values, the DelReg list's separators and entry names,
// the texts of setup that preinst quotes, and the number of products. setup reads Install.ini
// and writes the log by these; preinst checks a CD and reads a log by the same ones.
//
// Portable: no <windows.h>, no runtime library, no constructors; constants, plain arrays and
// constexpr functions only, so that setup.exe (no C runtime) and preinst (C++17) both include it.
// The texts are also macros so that the resource script, which knows no C++, can use them.
#ifndef SETUP_BASE_INSTALL_FORMAT_H
#define SETUP_BASE_INSTALL_FORMAT_H

// Texts of setup's string table that preinst quotes in its messages.
#define INSTALL_TEXT_NO_PRODUCT_CODE "Error (32): Product code not found."
#define INSTALL_TEXT_COMPONENT_MISSING "Error (35): Some installation component is missing."
#define INSTALL_TEXT_DELETE_PATH_NOT_FOUND "Error (8): Registry path to delete is not found"

#ifndef RC_INVOKED

#include <stdint.h>

// ---- Reading Install.ini ----------------------------------------------------------------

// Every text setting is read into a slot of this many bytes (at most 259 characters and the
// terminating zero); a protected number is deciphered into one as its decimal text, and the log
// key's path ("<prdkey>\Installer") is built in one.
constexpr uint32_t kSettingSlotSize = 260;

// The size the settings reader assumes for an entry that has no "_<name>" header entry.
constexpr uint32_t kDefaultEntrySize = 5120;

// A plain number is read with this default; a value reading as it counts as a missing entry.
constexpr int32_t kAbsentNumber = -1001;

// The valueType field of a protected entry's header (protect/records.h): a text (its bytes and a
// terminating zero), a number (its decimal text), or raw bytes (any other type; 3 is written).
constexpr uint32_t kValueTypeText = 1;
constexpr uint32_t kValueTypeBytes = 3;
constexpr uint32_t kValueTypeNumber = 4;

// Product codes run from 0 to kProductCodeCount - 1 ([Install] prdcode); 0 is "no product".
constexpr int32_t kProductCodeCount = 7;

// ---- The progress log in the registry --------------------------------------------------

// The log key is HKEY_LOCAL_MACHINE\<product key><kLogSubkey>.
constexpr char kLogSubkey[] = "\\Installer";

// The REG_DWORD holding the number of the last line written.
constexpr char kLogCountName[] = "PreinstCount";

// Log lines are REG_SZ values named kLogLinePrefix and the line number in at least
// kLogLineDigits decimal digits: "PreinstLog#0000", "PreinstLog#0001", ... (kLogLineFormat is
// the wsprintfA format that setup writes them with).
constexpr char kLogLinePrefix[] = "PreinstLog#";
constexpr int kLogLineDigits = 4;
constexpr char kLogLineFormat[] = "PreinstLog#%04u";

// ---- The DelReg sections ---------------------------------------------------------------

// [PostInstall] DelReg lists section names separated by blanks and/or commas. Neither byte can
// be the trail byte of a double-byte character, so the list splits safely in any ANSI code
// page. A tab is no separator.
constexpr char kDelRegSeparators[] = " ,";

constexpr bool IsDelRegSeparator(char c)
{
    return c == ' ' || c == ',';
}

// The entries of each listed section: the values Reg_<Count> down to Reg_1 are deleted under
// <hkey>\<RegPath>, where hkey names one of the roots below (letter case ignored).
constexpr char kDelRegCountName[] = "Count";
constexpr char kDelRegRootName[] = "hkey";
constexpr char kDelRegPathName[] = "RegPath";
constexpr char kDelRegValuePrefix[] = "Reg_";
constexpr char kDelRegRootMachine[] = "hklm";
constexpr char kDelRegRootClasses[] = "hkcr";

// ---- Texts of setup that preinst quotes ------------------------------------------------

constexpr char kTextNoProductCode[] = INSTALL_TEXT_NO_PRODUCT_CODE;
constexpr char kTextComponentMissing[] = INSTALL_TEXT_COMPONENT_MISSING;
constexpr char kTextDeletePathNotFound[] = INSTALL_TEXT_DELETE_PATH_NOT_FOUND;

#endif  // RC_INVOKED

#endif
