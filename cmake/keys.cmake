# The two cipher keys of protected values. They are settings of the build, kept here only:
# the product, the companion tool and the tests all take them from the generated header.
set(SETUP_INI_ENTRY_KEY "{6F1C2A9E-3B7D-4E52-9A18-C04D7E5B2F31}" CACHE STRING
    "Key of protected Install.ini entries (registry GUID form, 38 characters)")
set(SETUP_REGISTRY_RECORD_KEY "{A3E85D17-92C4-4B0F-B6E2-5D8F1A7C9E04}" CACHE STRING
    "Key of protected registry records (registry GUID form, 38 characters)")

# CMake's regular expressions have no {n} repetition: spell the groups out.
string(REPEAT "[0-9A-Fa-f]" 4 hex4)
string(REPEAT "[0-9A-Fa-f]" 8 hex8)
string(REPEAT "[0-9A-Fa-f]" 12 hex12)
set(guid_form "^[{]${hex8}-${hex4}-${hex4}-${hex4}-${hex12}[}]$")
foreach(name SETUP_INI_ENTRY_KEY SETUP_REGISTRY_RECORD_KEY)
  set(value "${${name}}")
  string(LENGTH "${value}" length)
  if(NOT length EQUAL 38 OR NOT value MATCHES "${guid_form}")
    message(FATAL_ERROR "${name} must be 38 characters in the registry GUID form "
                        "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}; it is \"${value}\" (${length} characters)")
  endif()
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/protect_keys.h.in ${CMAKE_BINARY_DIR}/generated/protect_keys.h @ONLY)

# The key fingerprint: SHA-256 over a label and both keys, each named. setup.exe carries it as
# its resource RCDATA "KEYFINGERPRINT" and preinst prints and compares it, so the setup.exe on
# a CD can be matched with the preinst that sealed the CD's entries without either key leaving
# the build. SHA-256 cannot be turned back into its input, and the keys are random GUIDs
# (122 bits or more), far beyond guessing; the label keeps this digest apart from any other
# digest of the same key text, and naming each key binds which key is which. Computed here
# only: setup.rc and preinst both take it from the generated header; scripts/release_check.py
# recomputes it from the keys of a build as an independent check.
set(SETUP_KEY_FINGERPRINT_TEXT "setup key fingerprint 1\nIniEntryKey=${SETUP_INI_ENTRY_KEY}\n")
string(APPEND SETUP_KEY_FINGERPRINT_TEXT "RegistryRecordKey=${SETUP_REGISTRY_RECORD_KEY}\n")
string(SHA256 SETUP_KEY_FINGERPRINT "${SETUP_KEY_FINGERPRINT_TEXT}")
# RCDATA numbers are 16-bit little-endian words: each pair of digest bytes goes in swapped, so
# that the resource holds the 32 digest bytes in order.
set(words "")
foreach(at RANGE 0 60 4)
  math(EXPR second "${at} + 2")
  string(SUBSTRING "${SETUP_KEY_FINGERPRINT}" ${at} 2 low)
  string(SUBSTRING "${SETUP_KEY_FINGERPRINT}" ${second} 2 high)
  list(APPEND words "0x${high}${low}")
endforeach()
list(JOIN words ", " SETUP_KEY_FINGERPRINT_RCDATA)
configure_file(${CMAKE_CURRENT_LIST_DIR}/protect_key_fingerprint.h.in ${CMAKE_BINARY_DIR}/generated/protect_key_fingerprint.h @ONLY)
add_library(setup_keys INTERFACE)
target_include_directories(setup_keys INTERFACE ${CMAKE_BINARY_DIR}/generated)
