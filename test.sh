#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test headless: with Qt 5 (the
# default build) and then the same sources and tests built with Qt 6
# (SERVO_SKIP_QT6=1 leaves the Qt 6 build out).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
echo "== Qt 5: build and tests"
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
(cd "$BUILD_DIR" && ctest --output-on-failure --parallel "$(nproc)" "$@")

if [ "${SERVO_SKIP_QT6:-0}" != 1 ]; then
    # Every test runs with Qt 6 as well, after the Qt 5 run rather than beside it (the
    # pseudo-terminal tests keep their timing); the benchmarks are built with Qt 5 only.
    echo "== Qt 6: build and tests"
    QT6_BUILD_DIR="${BUILD_DIR}-qt6"
    cmake -S . -B "$QT6_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSERVO_QT6=ON \
        -DSERVO_BUILD_BENCH=OFF
    cmake --build "$QT6_BUILD_DIR" --parallel "$(nproc)"
    (cd "$QT6_BUILD_DIR" && ctest --output-on-failure --parallel "$(nproc)" "$@")
fi
