#!/usr/bin/env bash
# Installs the Debian packages that are missing, as dpkg sees it:
#   install-deps.sh                what building and running the program need
#   install-deps.sh --test         also what the tests and the benchmarks need
#   install-deps.sh --screenshots  also what scripts/screenshot.sh needs
#   install-deps.sh --package      also what scripts/package.sh needs to build the .deb
# As an ordinary user it uses sudo when sudo lets the user install (asking for the password
# only on a terminal); otherwise (no sudo, no rights, or a password and no terminal to type
# it on) it stops and names the command to run as root.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-svg-dev libxml2-dev libxcb1-dev libcurl4-openssl-dev libsecret-1-dev
  fonts-liberation2 fonts-dejavu-core
)
case "${1-}" in
  --test)
    packages+=(
      libgtest-dev libgmock-dev libbenchmark-dev qt6-base-private-dev
      xvfb xauth x11-utils xdotool openbox
      dbus-daemon dbus-bin at-spi2-core python3-pyatspi
      desktop-file-utils appstream
      util-linux
      clang-14 libclang-rt-14-dev clang-format-14
      dpkg-dev file lintian
      python3 python3-vobject libexpat1-dev
      nodejs
      libxml2-utils
      radicale xandikos vdirsyncer openssl
      gnome-keyring libsecret-tools python3-dbus
    )
    # npm, for the vCard readers the exchange tests install from its registry; a node.js
    # from elsewhere may bring its own npm, which Debian's package would conflict with.
    command -v npm >/dev/null 2>&1 || packages+=(npm)
    ;;
  --package)
    packages+=(dpkg-dev file)
    ;;
  --screenshots)
    packages+=(xvfb xauth xdotool imagemagick)
    ;;
esac

# A package that was removed but left its configuration behind is still known to dpkg, so
# its status line decides, not dpkg's exit code.
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg -s "$p" 2>/dev/null || true)
  grep -q '^Status: install ok installed' <<<"$status" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

install_cmd="apt-get install -y --no-install-recommends ${missing[*]}"
# Whether sudo may run commands as root for this user: at once (no password needed, or one
# given a moment ago), or once the user types the password on the terminal. "sudo -v" only
# checks the rights and asks for the password; it runs nothing.
may_sudo() {
  command -v sudo >/dev/null 2>&1 || return 1
  sudo -n true 2>/dev/null && return 0
  [ -t 0 ] && [ -t 2 ] || return 1
  sudo -v
}
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! may_sudo; then
    echo "Missing packages; as root, run: apt-get update && $install_cmd" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
