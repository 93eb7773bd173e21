#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and run.sh need.
# Safe to run again: packages already present are left alone.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools
    libqt5serialport5-dev libqt5serialbus5-dev libqt5serialbus5-plugins libqt5serialbus5-bin
    libqt5opengl5-dev libqt5svg5-dev
    libqcustomplot-dev
    libmodbus-dev
    lrzsz socat
    xvfb xauth x11-apps imagemagick
    fonts-noto-cjk
    qttranslations5-l10n
    dpkg-dev file desktop-file-utils appstream
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools
    qt6-serialport-dev qt6-serialbus-dev libqt6opengl6-dev libqcustomplot2.1-qt6
    qt6-translations-l10n
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
