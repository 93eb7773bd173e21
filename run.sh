#!/usr/bin/env bash
# Installs what is needed, builds, and starts the tool connected to the simulated
# drive (servo-drive-sim on the bundled model TV-S200). Without a display the tool
# runs on a virtual X server, connects, opens the parameter window, saves a
# screenshot to run/screenshot.png and exits.
#
#   ./run.sh --tour DIR   headless, against the simulated drive (with an alarm raised),
#                         opens every page in turn at 1366x768 and saves two pictures
#                         of each in DIR (the screen, and the page's windows).
set -euo pipefail
TOUR_DIR=""
if [ "${1:-}" = "--tour" ]; then
    [ -n "${2:-}" ] || { echo "usage: $0 --tour DIR" >&2; exit 2; }
    mkdir -p "$2"
    TOUR_DIR="$(cd "$2" && pwd)"
    shift 2
fi
cd "$(dirname "$0")"
ROOT="$(pwd)"

./scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
BUILD="$(cd "$BUILD_DIR" && pwd)"

# The run directory holds the tool's sysConfig.ini, received firmware and screenshots.
RUN_DIR="$ROOT/run"
mkdir -p "$RUN_DIR/firmware"
ln -sfn "$BUILD/help" "$RUN_DIR/help"
LINK="$RUN_DIR/ttyServoSim"

SIM_ALARM=(--alarm-every 60)
[ -n "$TOUR_DIR" ] && SIM_ALARM=(--alarm 0x0101)
"$BUILD/servo-drive-sim" --model "$ROOT/servodata/TV-S200.xml" --link "$LINK" \
    --firmware-dir "$RUN_DIR/firmware" "${SIM_ALARM[@]}" > "$RUN_DIR/drive-sim.log" 2>&1 &
SIM_PID=$!
trap 'kill $SIM_PID 2>/dev/null || true; wait $SIM_PID 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do
    [ -e "$LINK" ] && break
    sleep 0.1
done
if [ ! -e "$LINK" ]; then
    echo "The simulated drive did not start:" >&2
    cat "$RUN_DIR/drive-sim.log" >&2
    exit 1
fi
echo "Simulated drive TV-S200 on $LINK (log: $RUN_DIR/drive-sim.log)"

# Remember the simulated drive as the last connection, unless the user has settings already.
if [ ! -f "$RUN_DIR/sysConfig.ini" ]; then
    cat > "$RUN_DIR/sysConfig.ini" <<INI
[ServoInfo]
DevModel=TV-S200
DevType=MODBUS
DevPort=$LINK
DevBaud=115200
INI
fi

cd "$RUN_DIR"
if [ -n "$TOUR_DIR" ]; then
    # One run of the tool, offscreen, that opens every page in turn on a 1366x768 screen.
    if ! QT_QPA_PLATFORM=offscreen "$BUILD/TalvorTool" --tour "$TOUR_DIR" "$@" \
        2> "$RUN_DIR/tour.log"; then
        echo "The tour ended with an error (log: $RUN_DIR/tour.log)" >&2
        exit 1
    fi
    exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: running the tool on a virtual X server, connected, with the parameter window open."
    xvfb-run -a -s "-screen 0 1600x1000x24" "$BUILD/TalvorTool" --connect --open params \
        --screenshot "$RUN_DIR/screenshot.png" "$@"
    echo "Screenshot of the connected tool: $RUN_DIR/screenshot.png"
    exit 0
fi
"$BUILD/TalvorTool" --connect "$@"
