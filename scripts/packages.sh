# shellcheck shell=bash
# Installs the Debian packages a step needs, where they are missing.
# Sourced by the other scripts: `require_packages NAME...` installs or stops;
# `offer_packages NAME...` installs where it can and otherwise says why not.

# What building the Linux program takes (the font draws the button's
# Cyrillic caption; dpkg-dev's dpkg-buildflags gives the hardening flags),
# what building its tests takes besides, what running it without a display
# takes, what the tests run, what packaging takes (dpkg-buildpackage insists
# on build-essential), what checking all that on a fresh system takes
# (scripts/check-pristine), what building and running the Windows program
# and the program for 64-bit ARM take, what building the program for a
# browser and running its tests under node take, the browsers that show it
# and test it in each engine (Chromium, Firefox ESR, WebKitGTK's
# MiniBrowser and its WebDriver, on an Xvfb), and clang for a second
# compiler. npm, which installs the browser tests' node packages, is not
# listed: scripts/install-webdrive installs Debian's where the npm command
# is missing, since a node that brings its own npm conflicts with it.
# shellcheck disable=SC2034  # the lists are for the scripts that source this
{
  # FLTK 1.4 where the release has it (Debian 13 and later), 1.3 before.
  FLTK_DEV=libfltk1.4-dev
  # shellcheck disable=SC1091  # the system's own file
  if [ -r /etc/os-release ] && (. /etc/os-release && [ "${VERSION_ID:-99}" -lt 13 ] 2>/dev/null); then
    FLTK_DEV=libfltk1.3-dev
  fi
  # On Wayland, FLTK 1.4's title bar and close button come from a libdecor plugin.
  FLTK_RUNTIME=()
  if [ "$FLTK_DEV" = libfltk1.4-dev ]; then FLTK_RUNTIME=(libdecor-0-plugin-1-cairo); fi
  # The native Wayland client's tests under GNOME's and Plasma's compositors
  # (FLTK 1.4 only): mutter's screen cast read over PipeWire through
  # GStreamer, and kwin's scale set with kscreen-doctor, a Qt Wayland client.
  DESKTOP_TEST_PACKAGES=()
  if [ "$FLTK_DEV" = libfltk1.4-dev ]; then
    DESKTOP_TEST_PACKAGES=(pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-plugins-base libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev kscreen qt6-wayland)
  fi
  # libwayland-dev: on FLTK 1.4 the program asks the compositor itself what it
  # offers, and sends its rows on FLTK's surface (Debian 12 has it too).
  PROGRAM_PACKAGES=(g++ cmake make dpkg-dev "$FLTK_DEV" libwayland-dev libx11-dev libxtst-dev libpng-dev fonts-dejavu-core "${FLTK_RUNTIME[@]}" nlohmann-json3-dev libatk1.0-dev libatk-bridge2.0-dev libdbus-1-dev pkg-config)
  BUILD_PACKAGES=("${PROGRAM_PACKAGES[@]}" libgtest-dev libbenchmark-dev libmpfr-dev libdbus-1-dev pkg-config python3 libatspi2.0-dev)
  HEADLESS_PACKAGES=(xvfb xauth)
  TEST_PACKAGES=(xvfb xauth openbox xfwm4 fluxbox i3-wm kwin-x11 weston kwin-wayland mutter dbus xwayland desktop-file-utils shellcheck valgrind kwin-style-breeze at-spi2-core "${DESKTOP_TEST_PACKAGES[@]}")
  PACKAGING_PACKAGES=(build-essential dpkg-dev debhelper devscripts file lintian desktop-file-utils appstream zip unzip nsis)
  PRISTINE_PACKAGES=(mmdebstrap piuparts autopkgtest uidmap dpkg-dev lintian)
  WINDOWS_BUILD_PACKAGES=(g++-mingw-w64-i686)
  WINE_PACKAGES=(wine wine32)
  AARCH64_PACKAGES=(g++-aarch64-linux-gnu qemu-user)
  ARM64_LIBRARY_PACKAGES=("$FLTK_DEV:arm64" libwayland-dev:arm64 libx11-dev:arm64 libxtst-dev:arm64 libpng-dev:arm64 libatk1.0-dev:arm64 libatk-bridge2.0-dev:arm64 libdbus-1-dev:arm64)
  WEB_PACKAGES=(emscripten nodejs cmake make python3)
  BROWSER_PACKAGES=(chromium firefox-esr webkit2gtk-driver xvfb xauth)
  DEMO_BROWSER_PACKAGES=(chromium nodejs)
  CLANG_PACKAGES=(clang)
}

missing_packages() {
  local name status native_architecture
  local -A asked=()
  native_architecture=$(dpkg --print-architecture) || return 1
  for name in "$@"; do
    # Two lists may name one package: it is asked about, and listed, once.
    [ -z "${asked[$name]:-}" ] || continue
    asked[$name]=1
    # Installed is the package's state, whatever is wanted of it (a held
    # package is "hold ok installed").
    # A name without an architecture is the native package, or one for all
    # architectures: with a foreign one installed too, the bare name would
    # match both.
    # A package dpkg has never heard of makes dpkg-query fail: that is an
    # answer (missing), not an error, and under `set -e` it would otherwise
    # end the caller's process substitution at the first such package.
    case "$name" in
      *:*) status=$(dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null) || status="" ;;
      *) status=$(dpkg-query -W -f='${db:Status-Status}' "$name:$native_architecture" 2>/dev/null ||
        dpkg-query -W -f='${db:Status-Status}' "$name:all" 2>/dev/null) || status="" ;;
    esac
    [ "$status" = installed ] || printf '%s\n' "$name"
  done
}

# Runs a command as root: directly when we are root, otherwise through sudo.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
    sudo "$@"
  else
    return 126
  fi
}

apt_updated=""

# apt-get that waits up to ten minutes for another package manager (an
# unattended upgrade, a second terminal) to let go of the dpkg lock.
apt_get() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}

install_packages() {
  if [ -z "$apt_updated" ]; then
    apt_get update -q || return 1
    apt_updated=yes
  fi
  apt_get install -y -q --no-install-recommends "$@"
}

# Installs what is missing of "$@"; false where that fails. Sets `missing`.
install_missing() {
  local listed
  missing=("$@")
  # Read whole and checked: a process substitution's failure would go unseen
  # and leave the list short.
  listed=$(missing_packages "$@") || return 1
  missing=()
  if [ -n "$listed" ]; then mapfile -t missing <<<"$listed"; fi
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "Installing missing Debian packages: ${missing[*]}"
  install_packages "${missing[@]}"
}

require_packages() {
  install_missing "$@" && return 0
  echo "Could not install the packages this needs. As root, run:" >&2
  echo "  apt-get -o DPkg::Lock::Timeout=600 update && apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
}

offer_packages() {
  install_missing "$@" && return 0
  echo "Could not install ${missing[*]}; what needs them is skipped." >&2
  return 1
}

# Wine's 32-bit half comes from Debian's i386 architecture, the 64-bit ARM
# program's libraries from its arm64 one: `offer_architecture NAME`.
offer_architecture() {
  dpkg --print-foreign-architectures | grep -qx "$1" && return 0
  as_root dpkg --add-architecture "$1" || { echo "Could not enable the $1 architecture." >&2; return 1; }
  apt_updated=""
}

# Copies the source tree's files into DEST (which must exist): in a git
# checkout those git tracks or would track, elsewhere all but the build
# folders. The package builds start from such a copy.
copy_source() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | tar --null -T - -c
  else
    tar --exclude='./build' --exclude='./build-*' -c .
  fi | tar -x -C "$1"
}
