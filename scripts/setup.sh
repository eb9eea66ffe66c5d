#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tavorine need, when missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache git pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n
  libqt6sql6-sqlite libqt6sql6-psql libgl-dev sqlite3 libsqlite3-dev
  libbenchmark-dev libzip-dev libsodium-dev libhunspell-dev hunspell-pt-br
  postgresql
  libzint-dev fonts-liberation2 libxlsxwriter-dev
  xvfb xauth fonts-dejavu-core imagemagick poppler-utils
  qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad ca-certificates libssl3
  desktop-file-utils python3 lintian
  libcurl4-openssl-dev qtkeychain-qt6-dev libsecret-1-0 openssl
  python3-aiosmtpd gnome-keyring dbus dbus-daemon
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "Instalando pacotes: ${missing[*]}"
  sudo_cmd=()
  if [[ "$(id -u)" -ne 0 ]]; then
    sudo_cmd=(sudo)
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
