#!/bin/bash
# Round trips of preinst against the real platform under Wine: the private-profile structure
# functions, the registry editor's export, and setup.exe reading a CD that preinst sealed.
# ctest of each Windows build runs it with that build's Wine in WINE (and with the Wine session
# of scripts/test); by hand, after building the native and win64 presets:
#
#   tools/preinst/tests/wine/roundtrip.sh build/native build/win64
#
# (the win32 build: WINE=scripts/wine32/wine and a WINEPREFIX made for it).
# It prints one line per check and "N passed, N failed"; the exit status is 1 when a check failed.
# Everything it makes lives in a scratch folder of the Windows build and a uniquely named
# registry key, both removed at the end.
set -u
if [ $# -ne 2 ]; then
  echo "usage: $0 NATIVE_BUILD_DIR WINDOWS_BUILD_DIR" >&2
  exit 2
fi
native=$(cd "$1" && pwd)/tools/preinst/preinst
windows=$(cd "$2" && pwd)
probe=$windows/tools/preinst/preinst_wine_probe.exe
wine=${WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver
for program in "$native" "$probe" "$wine"; do
  [ -x "$program" ] || { echo "missing $program: build the native and Windows presets first" >&2; exit 2; }
done
# The registry view that the build's setup.exe writes and this script reads (reg's /reg:32 or
# /reg:64): a 32-bit program on 64-bit Windows writes the 32-bit view (WOW6432Node).
machine=$(od -An -tu2 -N2 -j "$(($(od -An -tu4 -N4 -j 60 "$windows/setup.exe") + 4))" "$windows/setup.exe")
case ${machine// /} in
  332) view=32 ;;
  34404) view=64 ;;
  *) echo "$windows/setup.exe: neither an i386 nor an x86-64 program" >&2; exit 2 ;;
esac

export WINEDEBUG=-all
# Under ctest the Wine session (prefix and server) is the test run's own; by hand, a prefix
# and a server of this script's.
own_session=0
if [ -z "${WINEPREFIX:-}" ]; then
  own_session=1
  export WINEPREFIX="$windows/preinst-wine-prefix"
fi
work=$(mktemp -d "$windows/preinst-roundtrip.XXXXXX")
key="Software\\PreinstRoundTrip$$\\Installer"
cdkey="Software\\PreinstRoundTripCd$$"
key32="Software\\PreinstRoundTrip32_$$\\Installer"
cleanup() {
  "$wine" "$probe" delete-key "$key" >/dev/null 2>&1
  "$wine" "$probe" delete-key32 "$key32" >/dev/null 2>&1
  "$wine" reg delete "HKLM\\$cdkey" /f "/reg:$view" >/dev/null 2>&1
  [ "$own_session" -eq 0 ] || "$wineserver" -k >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
if [ "$own_session" -eq 1 ]; then
  [ -d "$WINEPREFIX" ] || "$wine" wineboot -i >/dev/null 2>&1
  # One persistent server for the whole run: otherwise each program waits for it to linger out.
  "$wineserver" -p </dev/null >/dev/null 2>&1
fi

winpath() { local p=${1//\//\\}; echo "Z:$p"; }
passed=0
failed=0
check() {  # name expected actual
  if [ "$2" == "$3" ]; then
    echo "ok: $1"
    passed=$((passed + 1))
  else
    echo "FAILED: $1"
    echo "  expected: $2"
    echo "  actual:   $3"
    failed=$((failed + 1))
  fi
}
entry() {  # file section-less entry name: its value as the file holds it
  sed -n "s/^$2=//p" "$1" | tr -d '\r'
}

# 1. What WritePrivateProfileStructA writes, preinst open reads; and preinst seal writes the
#    very same two lines (the cipher has no random part).
"$wine" "$probe" write-entry "$(winpath "$work/wine.ini")" Messages caption "Quillon Installer"
check "WritePrivateProfileStructA pair opens with preinst open" \
  "protected text: Quillon Installer" "$("$native" open "$work/wine.ini" Messages caption 2>&1)"
"$native" seal "$work/seal.ini" Messages caption "Quillon Installer" >/dev/null
check "preinst seal writes the header as WritePrivateProfileStructA does" \
  "$(entry "$work/wine.ini" _caption)" "$(entry "$work/seal.ini" _caption)"
check "preinst seal writes the data as WritePrivateProfileStructA does" \
  "$(entry "$work/wine.ini" caption)" "$(entry "$work/seal.ini" caption)"

# 2. What preinst seal writes, GetPrivateProfileStructA reads back byte for byte, and the
#    product's own open of it gives the text.
printf '; sample\r\n[Install]\r\nprdcode=2\r\n\r\n[Messages]\r\ncaption=x\r\n' >"$work/cd.ini"
"$native" seal "$work/cd.ini" Messages text1 "Welcome to Bulwark Online" >/dev/null
header=$(entry "$work/cd.ini" _text1)
data=$(entry "$work/cd.ini" text1)
check "GetPrivateProfileStructA reads what preinst seal wrote" \
  "header: ${header%??}|data: ${data%??}|open: 0 Welcome to Bulwark Online" \
  "$("$wine" "$probe" read-entry "$(winpath "$work/cd.ini")" Messages text1 | tr -d '\r' | paste -sd'|')"

# 3. preinst log on what regedit /e gives for a key written as setup writes its log (the probe
#    and the registry editor are programs of the same build, so they see the same view).
"$wine" "$probe" write-log "$key"
"$wine" regedit /e "$(winpath "$work/log.reg")" "HKEY_LOCAL_MACHINE\\$key"
expected="[HKEY_LOCAL_MACHINE\\$key]
CD directory (RmpDownloadPath): D:
Counter (PreinstCount): 2
0000     PreInstallation started in silent mode.
0001     Launching program :  D:\\qnappins.exe rmpcfg.ini
0002     Program launched successfully
-- left over from an earlier run (above the counter):
0003 old FAILED::QnRegWriteValue returned : 5
0004 old PreInstallation succeeded."
check "preinst log reads regedit /e of a real log key" "$expected" "$("$native" log "$work/log.reg" 2>&1)"

# 4. A CD whose Install.ini preinst sealed: setup.exe reads it in a silent run, and its log
#    lands under the sealed product key and ends with the closing line.
mkdir "$work/cd"
cp "$windows/setup.exe" "$work/cd/setup.exe"
# The installer of product 3's default command line: a run that cannot launch it fails.
cp "$windows/tests/stub_installer.exe" "$work/cd/qnappins.exe"
printf '[Install]\r\n' >"$work/cd/Install.ini"
"$native" seal "$work/cd/Install.ini" Install prdcode 3 --number >/dev/null
"$native" seal "$work/cd/Install.ini" Install prdkey "$cdkey" >/dev/null
"$native" seal "$work/cd/Install.ini" Install cline "" >/dev/null 2>&1  # refused: stays unset
"$native" seal "$work/cd/Install.ini" Install runmode 1 --number >/dev/null
"$wine" "$work/cd/setup.exe"
query() { "$wine" reg query "HKLM\\$cdkey\\Installer" /v "$1" "/reg:$view" 2>/dev/null | tr -d '\r' |
          sed -nE "s/^ +$1 +REG_[A-Z_]+ +//p"; }
counter=$(query PreinstCount)
last=$(query "PreinstLog#$(printf '%04d' "$((counter))")")
check "setup.exe reads a CD that preinst sealed" "PreInstallation succeeded." "$last"
# What explain said of that CD is what the run did: the log key, the installer's command line
# (after the CD directory, which the run gives in its short form) and the last line.
plan=$("$native" explain "$work/cd")
launched=$(query "PreinstLog#0001")
check "explain names the log key the run wrote" \
  "1. Settings: product 3 (Quillon Rampart); log key HKEY_LOCAL_MACHINE\\$cdkey\\Installer." \
  "$(grep '^1\. Settings' <<<"$plan")"
check "explain gives the installer's command line the run launched" \
  "$launched" "${launched%%\\qnappins.exe*}$(sed -n 's/^8\. Installer: <CD>//p' <<<"$plan")"
check "explain gives the run's last line" "$last" \
  "$(sed -n 's/^11\. End: the line "\(.*\)";.*/\1/p' <<<"$plan")"

# 5. The Windows build of preinst: names outside ASCII on its command line and in Install.ini
#    (Windows-1252 there) are found, and numbers that do not fit end in a message, not an abort.
#    Wine takes the command line's bytes in the locale's encoding: UTF-8 here.
exe=$windows/tools/preinst/preinst.exe
cd_dir="$work/Übersicht"
mkdir "$cd_dir"
printf '[Install]\r\nprdcode=2\r\nprdkey=Software\\X\r\nrunmode=0\r\ndisplic=1\r\nlicfile=Lizenz-f\374r-Benutzer.txt\r\n' \
  >"$cd_dir/Install.ini"
: >"$cd_dir/qnappins.exe"
: >"$cd_dir/LIZENZ-FÜR-BENUTZER.TXT"
cp "$windows/setup.exe" "$cd_dir/setup.exe"  # carries the keys this preinst was built with
lint_out=$(LC_ALL=C.UTF-8 "$wine" "$exe" lint "$(winpath "$cd_dir")" 2>&1)
lint_status=$?
check "preinst.exe lints a CD in a folder named outside ASCII, licfile in Windows-1252" \
  "0:" "$lint_status:$(tr -d '\r' <<<"$lint_out")"
LC_ALL=C.UTF-8 "$wine" "$exe" seal "$(winpath "$cd_dir/Install.ini")" Messages caption $'Caf\303\251' >/dev/null 2>&1
check "preinst.exe seals into a file in a folder named outside ASCII" "0" "$?"
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\X\\Installer]\r\n"PreinstLog#0000"=hex(100000000):00\r\n' \
  >"$work/big.reg"
big_out=$("$wine" "$exe" log "$(winpath "$work/big.reg")" 2>&1)
big_status=$?
check "preinst.exe reads an export whose value type does not fit" \
  "2:$(winpath "$work/big.reg"):4: error: cannot read the data of value \"PreinstLog#0000\"" \
  "$big_status:$(tr -d '\r' <<<"$big_out")"

# 6. preinst.exe log --key reads a log key of this machine in the 32-bit view, where the 32-bit
#    setup.exe writes it, with the same output as from an export; the key of section 3, which
#    the 64-bit probe wrote in the 64-bit view only, is not found there.
"$wine" "$probe" write-log32 "$key32"
check "preinst.exe log --key reads the log key in the 32-bit view" \
  "${expected//"$key"/"$key32"}" "$("$wine" "$exe" log --key "HKLM\\$key32" 2>&1 | tr -d '\r')"
# Only a 64-bit probe writes the 64-bit view; the 32-bit one of the i686 build writes the view
# setup.exe writes, where the key is rightly found.
if [ "$view" = 64 ]; then
  "$wine" "$exe" log --key "HKLM\\$key" >/dev/null 2>&1
  check "preinst.exe log --key does not take the 64-bit view's key" "1" "$?"
fi

echo "roundtrip: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
