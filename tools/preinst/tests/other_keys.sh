#!/usr/bin/env bash
# A build with other -D keys gives another fingerprint: configures this source tree with one
# key changed at a time in a scratch build folder, builds preinst there for the first, and
# checks each fingerprint against SHA-256 computed here from the keys, and against this build's.
# usage: other_keys.sh SOURCE_DIR THIS_BUILD_DIR (with CC and CXX naming this build's compilers)
set -euo pipefail
source_dir=$1
this_preinst=$2/tools/preinst/preinst
keys_header=$2/generated/protect_keys.h
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ini_key='{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}'
registry_key='{11111111-2222-3333-4444-555555555555}'
default_ini=$(sed -n 's/^#define SETUP_INI_ENTRY_KEY "\(.*\)"$/\1/p' "$keys_header")
default_registry=$(sed -n 's/^#define SETUP_REGISTRY_RECORD_KEY "\(.*\)"$/\1/p' "$keys_header")

expected() {  # the fingerprint of an INI entry key and a registry record key
  printf 'setup key fingerprint 1\nIniEntryKey=%s\nRegistryRecordKey=%s\n' "$1" "$2" | sha256sum | cut -d' ' -f1
}
fingerprint_of() {  # the fingerprint a preinst prints
  "$1" --version | sed -n 's/^key fingerprint \([0-9a-f]\{64\}\)$/\1/p'
}

own=$(fingerprint_of "$this_preinst")
[ "$own" = "$(expected "$default_ini" "$default_registry")" ] || { echo "this build's fingerprint $own is not that of its keys" >&2; exit 1; }

cmake -S "$source_dir" -B "$work/ini" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSETUP_INI_ENTRY_KEY="$ini_key" >/dev/null
cmake --build "$work/ini" --target preinst >/dev/null
other=$(fingerprint_of "$work/ini/tools/preinst/preinst")
echo "this build:             $own"
echo "other IniEntryKey:      $other"
[ "$other" = "$(expected "$ini_key" "$default_registry")" ] || { echo "wrong fingerprint for the other IniEntryKey" >&2; exit 1; }
[ "$other" != "$own" ] || { echo "another IniEntryKey gives the same fingerprint" >&2; exit 1; }

# The other key only needs the configure step: both setup.rc and preinst take the generated header.
cmake -S "$source_dir" -B "$work/registry" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSETUP_REGISTRY_RECORD_KEY="$registry_key" >/dev/null
header=$(sed -n 's/^#define SETUP_KEY_FINGERPRINT "\(.*\)"$/\1/p' "$work/registry/generated/protect_key_fingerprint.h")
echo "other RegistryRecordKey: $header"
[ "$header" = "$(expected "$default_ini" "$registry_key")" ] || { echo "wrong fingerprint for the other RegistryRecordKey" >&2; exit 1; }
[ "$header" != "$own" ] || { echo "another RegistryRecordKey gives the same fingerprint" >&2; exit 1; }
