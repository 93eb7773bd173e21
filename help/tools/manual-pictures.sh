#!/usr/bin/env bash
# Makes the pictures of the manual from the tool itself, so that they show the
# interface as it is: starts the simulated drive, runs the tool's screenshot
# tour against it offscreen, then pictures terminal sessions of servo-cli,
# the simulated drive and the settings file the tour left.
#
#   manual-pictures.sh --lang zh_CN|en --bin BUILD_DIR --model MODEL.xml \
#                      --makemanual EXE --out DIR
#
# DIR is replaced whole, and only when every picture was made; any failure is
# reported with the log of the step that failed and exits non-zero.
set -uo pipefail

LANG_CODE="" BIN="" MODEL="" MAKEMANUAL="" OUT=""
while [ $# -gt 0 ]; do
    case "$1" in
        --lang) LANG_CODE="$2" ;;
        --bin) BIN="$2" ;;
        --model) MODEL="$2" ;;
        --makemanual) MAKEMANUAL="$2" ;;
        --out) OUT="$2" ;;
        *) echo "manual-pictures: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
[ -n "$LANG_CODE" ] && [ -n "$BIN" ] && [ -n "$MODEL" ] && [ -n "$MAKEMANUAL" ] && [ -n "$OUT" ] \
    || { echo "manual-pictures: missing options" >&2; exit 2; }

fail() {
    echo "" >&2
    echo "*** The manual's pictures ($LANG_CODE) could not be made: $1" >&2
    if [ -n "${2:-}" ] && [ -f "$2" ]; then
        echo "*** Output of that step:" >&2
        sed 's/^/    /' "$2" >&2
    fi
    exit 1
}

# A short folder of its own: its paths show in the pictures (port, files).
RUN="$(mktemp -d /tmp/servo-manual.XXXXXX)" || fail "no temporary folder"
SIM_PID=""
stop_sim() {
    if [ -n "$SIM_PID" ]; then
        kill "$SIM_PID" 2>/dev/null
        wait "$SIM_PID" 2>/dev/null
        SIM_PID=""
    fi
}
trap 'stop_sim; rm -rf "$RUN"' EXIT
NEW="$OUT.new"
rm -rf "$NEW"
mkdir -p "$NEW" || fail "cannot create $NEW"

export QT_QPA_PLATFORM=offscreen
# servo-cli takes its language from the first of these that is set.
CLI_LANG=C.UTF-8
[ "$LANG_CODE" = en ] && CLI_LANG=en_US.UTF-8
cd "$RUN" || fail "cannot enter $RUN"
ln -s "$BIN/servodata" servodata

LINK="$RUN/ttyServoSim"
SIM_ARGS=(--model servodata/"$(basename "$MODEL")" --link "$LINK" --alarm 0x0101)
"$BIN/servo-drive-sim" "${SIM_ARGS[@]}" > sim.log 2>&1 &
SIM_PID=$!
for _ in $(seq 1 50); do
    [ -e "$LINK" ] && break
    sleep 0.1
done
[ -e "$LINK" ] || fail "the simulated drive did not start" sim.log
cat > sysConfig.ini <<INI
[ServoInfo]
DevModel=$(basename "$MODEL" .xml)
DevType=MODBUS
DevPort=$LINK
DevBaud=115200
INI

# Every window against the drive.
timeout 120 "$BIN/TalvorTool" --tour "$NEW" --lang "$LANG_CODE" > tour.log 2>&1
rc=$?
[ $rc -eq 0 ] || fail "the tool's tour ended with code $rc" tour.log

# The command-line tool on the same drive.
{
    for cmd in "info" "params get P0.05 P0.07"; do
        echo "\$ servo-cli $cmd"
        # shellcheck disable=SC2086
        LC_ALL= LC_MESSAGES= LANG="$CLI_LANG" timeout 30 "$BIN/servo-cli" $cmd 2>&1 \
            || echo "(exit code $?)" >> cli-failed
    done
} > cli.txt
[ ! -e cli-failed ] || fail "servo-cli failed against the simulated drive" cli.txt

# The simulated drive's own report, complete once it has ended.
stop_sim
{
    echo "\$ servo-drive-sim ${SIM_ARGS[*]}"
    cat sim.log
} > simulator.txt
{
    echo "\$ cat sysConfig.ini"
    cat sysConfig.ini
} > settings.txt
for session in cli simulator settings; do
    "$MAKEMANUAL" --terminal "$session.txt" "$NEW/terminal-$session.png" > make.log 2>&1 \
        || fail "the picture of $session.txt" make.log
done

rm -rf "$OUT" && mv "$NEW" "$OUT" || fail "cannot move the pictures to $OUT"
touch "$OUT/pictures.stamp"
