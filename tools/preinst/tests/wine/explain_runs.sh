#!/bin/bash
# What preinst explain says of a CD against what setup.exe does from it under Wine, for each CD
# of a table: explain --json of the CD, then a real run of the build's setup.exe, then the run's
# log key, the command line the stand-in installer recorded, the values left in the registry
# and the exit code, each compared with the plan. After each run, the Windows preinst's live
# log (log --key) against preinst log of the registry editor's export of the same key.
# ctest of each Windows build runs it with that build's Wine in WINE and the Wine session of
# scripts/test (scripts/wine-ctest build/win64 wine64 -R preinst_explain_runs); by hand:
#
#   tools/preinst/tests/wine/explain_runs.sh build/native build/win64
#
# It prints one line per check and "N passed, N failed"; the exit status is 1 when a check failed.
# Everything it makes lives in a scratch folder of the Windows build and uniquely named
# registry keys, removed before and after each run.
set -u
if [ $# -ne 2 ]; then
  echo "usage: $0 NATIVE_BUILD_DIR WINDOWS_BUILD_DIR" >&2
  exit 2
fi
native=$(cd "$1" && pwd)/tools/preinst/preinst
windows=$(cd "$2" && pwd)
exe=$windows/tools/preinst/preinst.exe
wine=${WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver
for program in "$native" "$exe" "$wine" "$windows/setup.exe" "$windows/tests/stub_installer.exe" \
               "$windows/tests/run_program.exe" "$windows/tests/window_tool.exe"; do
  [ -x "$program" ] || [ -f "$program" ] ||
    { echo "missing $program: build the native and Windows presets first" >&2; exit 2; }
done
# The registry view that the build's setup.exe writes (reg's /reg:32 or /reg:64).
machine=$(od -An -tu2 -N2 -j "$(($(od -An -tu4 -N4 -j 60 "$windows/setup.exe") + 4))" "$windows/setup.exe")
case ${machine// /} in
  332) view=32 ;;
  34404) view=64 ;;
  *) echo "$windows/setup.exe: neither an i386 nor an x86-64 program" >&2; exit 2 ;;
esac

export WINEDEBUG=-all
own_session=0
if [ -z "${WINEPREFIX:-}" ]; then
  own_session=1
  export WINEPREFIX="$windows/preinst-wine-prefix"
fi
work=$(mktemp -d "$windows/preinst-explain.XXXXXX")
base="Software\\PreinstExplain$$"
cleanup() {
  "$wine" reg delete "HKLM\\$base" /f "/reg:$view" >/dev/null 2>&1
  [ "$own_session" -eq 0 ] || "$wineserver" -k >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
if [ "$own_session" -eq 1 ]; then
  [ -d "$WINEPREFIX" ] || "$wine" wineboot -i >/dev/null 2>&1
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
# json FILE EXPR: a field of the plan (Python expression on p), printed as text, one per line.
json() {
  python3 -c 'import json, sys
p = json.load(open(sys.argv[1]))
r = eval(sys.argv[2])
for x in (r if isinstance(r, list) else [r]):
    print("" if x is None else x)' "$1" "$2"
}
# export KEY FILE: the registry editor's export of HKLM\KEY in setup's view (empty when none).
export_key() {
  rm -f "$2"
  "$wine" reg export "HKLM\\$1" "$(winpath "$2")" /y "/reg:$view" >/dev/null 2>&1 || : >"$2"
}
# value_in KEY NAME: "kept" when HKLM\KEY holds the value NAME, else "deleted" (the export is UTF-16).
value_in() {
  export_key "$1" "$work/values-now.reg"
  if iconv -f UTF-16 -t UTF-8 "$work/values-now.reg" 2>/dev/null | grep -qF "\"$2\"="; then
    echo kept
  else
    echo deleted
  fi
}

# ---- The table ------------------------------------------------------------------------------
# Each case writes $cd/Install.ini (plain or sealed) and lists in `values` the registry values
# it makes before the run, as "KEY|NAME" (KEY below $base). `answer` is "silent" or "yes" (the
# question box answered Yes). Product codes: 2 (Bulwark Online), 3 (Rampart); every CD names
# its own log key below $base, so that no run touches a product's real key.
plain() { printf '%s\r\n' "$@" >"$cd/Install.ini"; }
seal() { "$native" seal "$cd/Install.ini" "$@" >/dev/null || echo "seal $* failed" >&2; }

case_defaults() {  # silent; cline, dpath, Wait and the texts from the product's defaults
  answer=silent
  values=""
  plain '[Install]' 'prdcode=2' "prdkey=$base\\Defaults"
}
case_protected() {  # silent; every entry sealed; the installer's exit code is the run's
  answer=silent
  values="Old|Edition Old|Trial Old|Kept"
  printf '[Install]\r\n' >"$cd/Install.ini"
  seal Install prdcode 3 --number
  seal Install prdkey "$base\\Protected"
  seal Install dpath SealedCdPath
  seal Install cline "qnappins.exe sealed.ini exit=7"
  seal Install runmode 1 --number
  seal PostInstall Wait 1 --number
  seal PostInstall DelReg Gone
  printf '[Gone]\r\nCount=2\r\nhkey=hklm\r\nRegPath=%s\r\nReg_1=Edition\r\nReg_2=Trial\r\nReg_3=Kept\r\n' \
    "$base\\Old" >>"$cd/Install.ini"
}
case_sections() {  # silent; several DelReg sections, one passed over, one with a root setup ignores
  answer=silent
  values="A|One A|Two A|Stay B|Three B|Four C|Five D|Six"
  plain '[Install]' 'prdcode=2' "prdkey=$base\\Sections" 'cline=qnappins.exe many.ini exit=3010' \
    '[PostInstall]' 'Wait=1' 'DelReg=First, Empty,Second,Odd' \
    '[First]' 'Count=3' 'hkey=hklm' "RegPath=$base\\A" 'Reg_1=One' 'Reg_3=Two' \
    '[Empty]' 'Count=0' 'hkey=hklm' "RegPath=$base\\C" 'Reg_1=Five' \
    '[Second]' 'Count=1' 'hkey=HKLM' "RegPath=$base\\B" 'Reg_1=Four' \
    '[Odd]' 'Count=1' 'hkey=hkcu' "RegPath=$base\\D" 'Reg_1=Six'
}
case_interactive() {  # the question answered Yes; the installer's exit code is the run's
  answer=yes
  values="A|One C|Three"
  plain '[Install]' 'prdcode=3' "prdkey=$base\\Interactive" 'runmode=0' 'cline=qnappins.exe ask.ini exit=5' \
    '[Messages]' "caption=Explain Runs $$" 'text1=Install the test product?' 'text2=Go on?' \
    '[PostInstall]' 'Wait=1' 'DelReg=Before,After' \
    '[Before]' 'Count=1' 'hkey=hklm' "RegPath=$base\\A" 'Reg_1=One' \
    '[After]' 'Count=1' 'hkey=hklm' "RegPath=$base\\C" 'Reg_1=Three'
}
case_no_wait() {  # silent; the run does not wait for the installer and ends with 0
  answer=silent
  values=""
  plain '[Install]' 'prdcode=2' "prdkey=$base\\NoWait" 'cline=qnappins.exe nowait.ini exit=9'
}
case_stopping() {  # silent; a section without hkey stops the deletions: it and the later ones stay
  answer=silent
  values="A|One B|Two C|Three"
  plain '[Install]' 'prdcode=2' "prdkey=$base\\Stopping" 'cline=qnappins.exe stop.ini exit=4' \
    '[PostInstall]' 'Wait=1' 'DelReg=Early,Broken,Late' \
    '[Early]' 'Count=1' 'hkey=hklm' "RegPath=$base\\A" 'Reg_1=One' \
    '[Broken]' 'Count=1' "RegPath=$base\\B" 'Reg_1=Two' \
    '[Late]' 'Count=1' 'hkey=hklm' "RegPath=$base\\C" 'Reg_1=Three'
}
cases="defaults protected sections interactive no_wait stopping"

# ---- Running one case -------------------------------------------------------------------------
run_case() {
  local name=$1
  cd=$work/$name
  mkdir -p "$cd"
  cp "$windows/setup.exe" "$cd/setup.exe"
  cp "$windows/tests/stub_installer.exe" "$cd/qnappins.exe"
  "case_$name"
  "$wine" reg delete "HKLM\\$base" /f "/reg:$view" >/dev/null 2>&1
  # The values to delete (and those to keep), made in setup's view.
  if [ -n "$values" ]; then
    { printf 'Windows Registry Editor Version 5.00\r\n'
      local v
      for v in $values; do
        printf '\r\n[HKEY_LOCAL_MACHINE\\%s\\%s]\r\n"%s"="x"\r\n' "$base" "${v%%|*}" "${v#*|}"
      done; } >"$work/values.reg"
    "$wine" reg import "$(winpath "$work/values.reg")" "/reg:$view" >/dev/null 2>&1
    local made
    made=$(for v in $values; do value_in "$base\\${v%%|*}" "${v#*|}"; done | sort -u)
    check "$name: the values are there before the run" "kept" "$made"
  fi
  local plan=$work/$name.json
  "$native" explain --json "$cd" >"$plan" 2>/dev/null
  check "$name: explain plans a run to its end" "" "$(json "$plan" 'p["stops"]')"
  local logkey cmd
  logkey=$(json "$plan" 'p["logKey"]')
  logkey=${logkey#HKEY_LOCAL_MACHINE\\}
  cmd=$(json "$plan" 'p["installer"]["command"]')

  # The run: setup.exe started by run_program for its whole exit code; in an interactive run
  # the question box (the CD's caption) gets Yes.
  local out
  if [ "$answer" = yes ]; then
    "$wine" "$windows/tests/run_program.exe" "$(winpath "$cd/setup.exe")" >"$work/exit.txt" 2>&1 &
    local runner=$!
    check "$name: the question box appears and takes Yes" "0" \
      "$("$wine" "$windows/tests/window_tool.exe" press "$(json "$plan" 'p["start"]["caption"]')" 6 >/dev/null 2>&1; echo $?)"
    wait "$runner"
    out=$(tr -d '\r' <"$work/exit.txt")
  else
    out=$("$wine" "$windows/tests/run_program.exe" "$(winpath "$cd/setup.exe")" 2>&1 | tr -d '\r')
  fi

  # The log as the registry holds it, through preinst log of an export.
  export_key "$logkey" "$work/log.reg"
  local log lines cddir
  log=$("$native" log "$work/log.reg" 2>&1)
  lines=$(sed -n '/^-- left over/q; s/^[0-9]\{4\}     //p' <<<"$log")
  cddir=$(sed -n "s/^CD directory ($(json "$plan" 'p["cdDirectoryValue"]')): //p" <<<"$log")
  check "$name: the run wrote its log under explain's log key and its CD directory value" \
    "yes" "$([ -n "$cddir" ] && echo yes || echo "no CD directory value in: $log")"
  local first="" expected_line=${cmd//<CD>/$cddir}
  [ "$(json "$plan" 'p["start"]["silent"]')" = True ] && first="PreInstallation started in silent mode."
  if [ -n "$first" ]; then
    check "$name: the log's first line" "$first" "$(head -n 1 <<<"$lines")"
  fi
  check "$name: the log launches explain's installer command line" "Launching program :  $expected_line" \
    "$(grep -F "Launching program :  " <<<"$lines")"
  check "$name: the stand-in installer saw explain's command line" "$expected_line" \
    "$(head -n 1 "$cd/stub-record.txt" 2>/dev/null | tr -d '\r')"
  check "$name: the log's last line" "$(json "$plan" 'p["lastLine"]')" "$(tail -n 1 <<<"$lines")"
  local why
  while IFS= read -r why; do
    [ -n "$why" ] || continue
    why=${why#*reports \"}
    why=${why%%\"*}
    check "$name: the log reports where the deletions stop" "yes" \
      "$(grep -qxF "$why" <<<"$lines" && echo yes || echo "no \"$why\" in: $lines")"
  done < <(json "$plan" '[d["why"] for d in p["deletions"] if d["outcome"] == "stops"]')

  # The exit code: the installer's (the stand-in ends with its exit=N) or the plan's number.
  local code
  code=$(json "$plan" 'p["exitCode"]')
  if [ "$code" = installer ]; then
    code=$(sed -n 's/.* exit=\([0-9]*\).*/\1/p' <<<"$cmd")
    code=${code:-0}
  fi
  check "$name: the exit code" "exit code: $code" "$out"

  # Each value made before the run: gone when explain lists it as deleted, there when not.
  local deleted v key value listed
  deleted=$(json "$plan" '["%s|%s" % (d["key"], v) for d in p["deletions"] if d["outcome"] == "deletes" for v in d["values"]]')
  for v in $values; do
    key=${v%%|*} value=${v#*|}
    now=$(value_in "$base\\$key" "$value")
    if grep -qxF "$base\\$key|$value" <<<"$deleted"; then listed=deleted; else listed=kept; fi
    check "$name: value $key\\$value $listed as explain says" "$listed" "$now"
  done

  # The Windows preinst's live log of the run's log key, against the export's. It reads the
  # 32-bit view, where the shipped 32-bit setup.exe writes: only the i686 build's runs land there.
  [ "$view" = 32 ] && check "$name: preinst.exe log --key reads the run's log as from an export" "$log" \
    "$("$wine" "$exe" log --key "HKLM\\$logkey" 2>&1 | tr -d '\r')"
  "$wine" reg delete "HKLM\\$base" /f "/reg:$view" >/dev/null 2>&1
}

for name in $cases; do
  run_case "$name"
done
echo "explain_runs: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
