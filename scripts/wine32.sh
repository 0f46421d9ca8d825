# The 32-bit Wine of the tests and the demo, beside the host's wine64: Debian bookworm's Wine 8 in
# an amd64 root under build/wine32 with i386 added (wine, wine64, wine32:i386) and a static
# qemu-i386 (bookworm-backports' qemu-user 10: bookworm's own 7.2 fails with "Got unexpected
# trap -1") for its i386 programs; scripts/wine32/run says how it is entered. Installed when
# missing, reused after; an install that did not finish is made again from nothing.
# Sourced after lib.sh, from the project's folder; not run.

WINE32_TOP=$PWD/build/wine32
WINE32_ROOT=$WINE32_TOP/root
# Changing what the install puts into the root: raise this, and every root is made again.
WINE32_RECIPE="bookworm amd64+i386: wine wine64 wine32:i386 fonts-wine, qemu-user from bookworm-backports (1)"

# The Debian archive this machine's apt uses.
debian_mirror() {
  local uri
  uri=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null)
  [ -n "$uri" ] || uri=$(awk '$1 == "deb" && $3 == "bookworm" {print $2; exit}' /etc/apt/sources.list 2>/dev/null)
  echo "${uri:-http://deb.debian.org/debian}"
}

# True when the root is complete: its stamp (written last) names this recipe and the programs
# every session needs are there.
wine32_installed() {
  [ "$(cat "$WINE32_TOP/installed" 2>/dev/null)" = "$WINE32_RECIPE" ] || return 1
  local file
  for file in usr/lib/wine/wine usr/lib/wine/wine64 usr/lib/wine/wineserver64 usr/bin/qemu-i386 \
              usr/lib/i386-linux-gnu/wine/i386-windows/kernel32.dll \
              usr/lib/x86_64-linux-gnu/wine/x86_64-windows/kernel32.dll; do
    [ -e "$WINE32_ROOT/$file" ] || { echo "the 32-bit Wine lacks /$file: installing it again"; return 1; }
  done
}

# Installs the root from nothing: debootstrap (natively, in a private namespace where it may
# mount /proc into the root; container=lxc because its device-file check cannot pass there),
# then qemu-i386, then with qemu-i386 registered the 32-bit Wine, whose i386 package scripts
# need it. Prints how long it took.
install_wine32() {
  local start=$SECONDS log=$WINE32_TOP/install.log mirror
  mirror=$(debian_mirror)
  rm -rf "$WINE32_TOP"
  mkdir -p "$WINE32_TOP"
  echo "Installing the 32-bit Wine into $WINE32_TOP (a few minutes, about 2 GB; log: $log)"
  local in_root=(scripts/wine32/run env DEBIAN_FRONTEND=noninteractive)
  if ! scripts/userns-run env container=lxc \
         debootstrap --variant=minbase --arch=amd64 bookworm "$WINE32_ROOT" "$mirror" >"$log" 2>&1 ||
     ! cp /etc/resolv.conf "$WINE32_ROOT/etc/resolv.conf" ||
     ! echo "deb $mirror bookworm-backports main" >"$WINE32_ROOT/etc/apt/sources.list.d/backports.list" ||
     ! "${in_root[@]}" sh -c 'dpkg --add-architecture i386 && apt-get update -qq &&
         apt-get install -y -qq --no-install-recommends qemu-user/bookworm-backports' >>"$log" 2>&1 ||
     ! "${in_root[@]}" sh -c 'apt-get install -y -qq --no-install-recommends wine wine64 wine32:i386 fonts-wine &&
         apt-get clean' >>"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "installing the 32-bit Wine failed (log: $log)" >&2
    return 1
  fi
  echo "$WINE32_RECIPE" >"$WINE32_TOP/installed"
  wine32_installed || return 1
  echo "32-bit Wine installed in $((SECONDS - start)) s: $(du -sxh "$WINE32_TOP" | cut -f1)," \
       "$(scripts/wine32/wine --version)"
}

ensure_wine32() {
  wine32_installed || install_wine32
}

# use_wine KIND: the Wine and the kind of Windows that the next session runs programs on.
#   wine64   the host's wine64: 64-bit Windows for the x86_64 build
#   wow64    the 32-bit Wine's 64-bit Windows: a 32-bit program runs as on 64-bit Windows
#            (IsWow64Process, the 32-bit registry view, syswow64)
#   win32    the 32-bit Wine's 32-bit Windows (WINEARCH=win32): no 64-bit side at all
# Sets WINE (runs a program), WINE64 (the 64-bit loader, for what 64-bit Windows itself shows;
# empty on 32-bit Windows), WINE_INIT, WINESERVER and WINE_WINDOWS (a few words for people).
use_wine() {
  unset WINEARCH
  case $1 in
    wine64)
      WINE=/usr/lib/wine/wine64 WINE64=$WINE WINE_INIT=$WINE WINESERVER=/usr/lib/wine/wineserver
      WINE_WINDOWS="64-bit Windows (the host's wine64)" ;;
    wow64 | win32)
      ensure_wine32 || return 1
      WINE=$PWD/scripts/wine32/wine WINE64=$PWD/scripts/wine32/wine64
      WINESERVER=$PWD/scripts/wine32/wineserver
      if [ "$1" = wow64 ]; then
        WINE_INIT=$WINE64
        WINE_WINDOWS="64-bit Windows, the program in its 32-bit part (WOW64; 32-bit Wine under qemu-i386)"
      else
        WINE_INIT=$WINE WINE64=
        export WINEARCH=win32
        WINE_WINDOWS="32-bit Windows (32-bit Wine under qemu-i386)"
      fi ;;
    *)
      echo "use_wine: no Wine called '$1' (wine64, wow64, win32)" >&2
      return 1 ;;
  esac
}

# wine_prefix BUILD_DIR KIND: the Wine prefix of a build folder for a kind of Windows. The
# x86_64 build keeps the one prefix it always had.
wine_prefix() {
  if [ "$2" = wine64 ]; then
    echo "$PWD/$1/wineprefix"
  else
    echo "$PWD/$1/wineprefix-$2"
  fi
}

# start_wine_session BUILD_DIR KIND: a session (lib.sh) of that Wine in the build folder's
# prefix for it; stop_session ends it.
start_wine_session() {
  use_wine "$2" || return 1
  start_session "$(wine_prefix "$1" "$2")"
}
