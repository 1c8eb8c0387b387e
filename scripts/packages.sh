# Installs the Debian packages a step needs, where they are missing.
# Sourced by the other scripts: `require_packages NAME...`.

missing_packages() {
  local name
  for name in "$@"; do
    dpkg-query -W -f='${Status}\n' "$name" 2>/dev/null | grep -q '^install ok installed$' || printf '%s\n' "$name"
  done
}

# Runs apt-get as root, through sudo where we are not root.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo "$@"
  elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
    sudo "$@"
  else
    return 126
  fi
}

apt_updated=""

require_packages() {
  local missing
  missing=$(missing_packages "$@" | tr '\n' ' ')
  [ -z "${missing// /}" ] && return 0
  echo "Installing missing Debian packages: $missing"
  if [ -z "$apt_updated" ]; then
    as_root apt-get update -q || { installation_failed "$missing"; return 1; }
    apt_updated=yes
  fi
  # shellcheck disable=SC2086
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing ||
    { installation_failed "$missing"; return 1; }
}

installation_failed() {
  echo "Could not install the packages this needs. As root, run:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends $1" >&2
  exit 1
}

# What building the Linux program takes (the font draws the button's Cyrillic
# caption), what running it without a display takes, and what its tests take.
BUILD_PACKAGES="g++ cmake make libfltk1.3-dev libx11-dev libxtst-dev zlib1g-dev fonts-dejavu-core"
HEADLESS_PACKAGES="xvfb"
TEST_PACKAGES="libgtest-dev libbenchmark-dev xvfb desktop-file-utils"
