# Shared by the README's commands: what the machine needs, and the Wine session the tests
# and the demo run in. Sourced, not run.

# The Wine that runs the Windows programs: the host's wine64 unless use_wine (scripts/wine32.sh)
# picks another. WINE_INIT makes a new prefix (its loader decides the prefix's kind).
WINE=/usr/lib/wine/wine64
WINE_INIT=$WINE
WINESERVER=/usr/lib/wine/wineserver
export WINEDEBUG=-all

# Debian packages the build and the tests use; installed only when missing.
SETUP_PACKAGES=(
  cmake ninja-build clang libclang-rt-14-dev python3
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine wine64 xvfb xauth fonts-wine imagemagick
  debootstrap
  googletest libgtest-dev libbenchmark-dev libssl-dev
)

ensure_packages() {
  local missing=()
  local package
  for package in "${SETUP_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$(nproc)"
}

# An X display for the windows of the tests (a Wine program that shows a window without one
# fails). Sets DISPLAY; stop_session ends it.
start_display() {
  local n
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && return 0
      sleep 0.1
    done
    kill "$XVFB_PID" 2>/dev/null
  done
  echo "no X display could be started" >&2
  return 1
}

# The Wine prefix of a build folder, made once and reused. Without a window manager, windows
# that Wine neither manages nor decorates close at once and draw their own captions.
prepare_prefix() {
  export WINEPREFIX="$1"
  if [ ! -f "$WINEPREFIX/.setup-ready" ]; then
    rm -rf "$WINEPREFIX"
    # No Mono or Gecko: nothing here needs them, and their installers would ask.
    WINEDLLOVERRIDES="mscoree,mshtml=" "$WINE_INIT" wineboot --init >/dev/null 2>&1
    "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
    "$WINESERVER" -w
    touch "$WINEPREFIX/.setup-ready"
  fi
}

# One persistent Wine server for the whole session: without it every program waits for the
# server to linger out.
start_session() {
  prepare_prefix "$1"
  start_display
  "$WINESERVER" -p </dev/null >/dev/null 2>&1
  # Start Wine's own background programs (services, the desktop) now, detached from any
  # output: started later by a test program, they would inherit its output pipes and keep
  # ctest waiting for them after the test has ended.
  "$WINE" wineboot </dev/null >/dev/null 2>&1
}

stop_session() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
}
