#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Terravane
# needs, and the de_DE.UTF-8 locale the number tests run under. Runs apt-get
# only when something is missing. Needs root or sudo.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # the sanitizer and fuzz build (clang with its sanitizer and libFuzzer runtimes)
  clang libclang-rt-14-dev
  # libraries
  libwxgtk3.2-dev libcairo2-dev libpango1.0-dev libfontconfig-dev libpng-dev libjpeg-dev libtiff-dev
  libcurl4-openssl-dev libserialport-dev libicu-dev libpugixml-dev nlohmann-json3-dev
  libxlsxwriter-dev libminizip-dev zlib1g-dev libpaho-mqtt-dev libhowardhinnant-date-dev tzdata
  libglib2.0-dev libgtk-3-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev mosquitto mosquitto-clients socat xvfb xauth locales openssl chrony
  # a window manager and real input for the desktop tests, a private session bus
  openbox xdotool dbus-daemon
  # the content types of files (the application chooser of "Open with...")
  shared-mime-info
  # fonts (Symbola: the symbols and emoji of button captions), icons, desktop
  fonts-dseg fonts-dejavu-core fonts-freefont-ttf fonts-symbola tango-icon-theme xdg-utils
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "install-deps: run as root or install sudo" >&2; exit 1; fi
fi

# One query for all packages: the installed ones, by name.
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A comma-decimal locale for the number tests.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "install-deps: generating de_DE.UTF-8"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "install-deps: could not generate de_DE.UTF-8" >&2
fi
