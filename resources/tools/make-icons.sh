#!/usr/bin/env bash
# Redraws the icons under resources/image, resources/images/TalvorTool.ico and
# the desktop's application icons under resources/icons/hicolor.
# Needs a configured build directory (default: build) and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-../build}"
cmake --build "$BUILD_DIR" --target drawicons
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/resources/drawicons" image "$TMP" \
    icons/hicolor example.talvor_servo.TalvorTool
mkdir -p images
convert "$TMP"/TalvorTool-{16,24,32,48,64,128,256}.png images/TalvorTool.ico
