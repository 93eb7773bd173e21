#!/usr/bin/env bash
# Installs what is needed, builds, and starts the tool connected to the simulated
# drive (servo-drive-sim on the bundled model TV-S200). Without a display the tool
# runs on a virtual X server, connects, opens the parameter window, saves a
# screenshot to run/screenshot.png and exits.
set -euo pipefail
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

"$BUILD/servo-drive-sim" --model "$ROOT/servodata/TV-S200.xml" --link "$LINK" \
    --firmware-dir "$RUN_DIR/firmware" --alarm-every 60 > "$RUN_DIR/drive-sim.log" 2>&1 &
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
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: running the tool on a virtual X server, connected, with the parameter window open."
    xvfb-run -a -s "-screen 0 1600x1000x24" "$BUILD/TalvorTool" --connect --open params \
        --screenshot "$RUN_DIR/screenshot.png" "$@"
    echo "Screenshot of the connected tool: $RUN_DIR/screenshot.png"
    exit 0
fi
"$BUILD/TalvorTool" --connect "$@"
