#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in a build folder of their own and runs each one.
#
#   fuzz/run-fuzzers.sh [SECONDS | -runs=N] [TARGET...]
#
# SECONDS (default 60) bounds each target's time; -runs=N bounds its
# executions instead (both may be given as "-runs=N SECONDS"). Without targets
# all of them run in turn, each beginning with the inputs kept
# in fuzz/corpus/<target>/ (with the tokens of fuzz/dict/<target>.dict, where
# there is one) and grows a working corpus in the build folder;
# crashes are kept there as crash-*/leak-*/timeout-* files.
# Environment: FUZZ_BUILD_DIR (default build-fuzz beside fuzz/), FUZZ_JOBS
# (compile jobs, default 3), FUZZ_MAX_LEN (default 4096), FUZZ_SKIP_BUILD=1
# (run what is built, e.g. several runs side by side).
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
JOBS="${FUZZ_JOBS:-3}"
MAX_LEN="${FUZZ_MAX_LEN:-4096}"
ALL_TARGETS=(fuzz_description fuzz_params_file fuzz_plot_file fuzz_replies
    fuzz_modbus_reply fuzz_scope_stream fuzz_ymodem fuzz_page_replies fuzz_description_pages)

SECONDS_EACH=60
SECONDS_SET=""
RUNS=""
while [ $# -gt 0 ]; do
    case "$1" in
    -runs=*) RUNS="${1#-runs=}"; shift ;;
    ''|*[!0-9]*) break ;;
    *) SECONDS_EACH="$1"; SECONDS_SET=1; shift ;;
    esac
done
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=("${ALL_TARGETS[@]}")

# The normal build needs no clang; only this script installs it.
install_clang() {
    local need=()
    command -v clang++ >/dev/null 2>&1 || need+=(clang)
    dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed" \
        || need+=(libclang-rt-14-dev)
    [ ${#need[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
}

if [ -z "${FUZZ_SKIP_BUILD:-}" ]; then
    "$ROOT/scripts/install-deps.sh"
    install_clang
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DSERVO_FUZZ=ON -DSERVO_BUILD_TESTS=OFF -DSERVO_BUILD_BENCH=OFF >/dev/null
    ninja -C "$BUILD_DIR" -j"$JOBS" "${TARGETS[@]}"
fi

export QT_QPA_PLATFORM=offscreen
# Leaks are reported; a sanitizer report ends the run.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/fuzz/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

status=0
for t in "${TARGETS[@]}"; do
    work="$BUILD_DIR/fuzz-work/$t"
    mkdir -p "$work/corpus"
    seeds="$ROOT/fuzz/corpus/$t"
    args=(-print_final_stats=1 -artifact_prefix="$work/" -timeout=25 -rss_limit_mb=4096)
    [ -f "$ROOT/fuzz/dict/$t.dict" ] && args+=(-dict="$ROOT/fuzz/dict/$t.dict")
    # Description files are larger: the bundled model sets their limit.
    case "$t" in fuzz_description*) ;; *) args+=(-max_len="$MAX_LEN") ;; esac
    if [ -n "$RUNS" ]; then
        args+=(-runs="$RUNS")
        [ -n "$SECONDS_SET" ] && args+=(-max_total_time="$SECONDS_EACH")
    else
        args+=(-max_total_time="$SECONDS_EACH")
    fi
    log="$work/last-run.log"
    echo "== $t"
    start=$(date +%s)
    if (cd "$work" && "$BUILD_DIR/fuzz/$t" "${args[@]}" "$work/corpus" "$seeds") >"$log" 2>&1; then
        result="ok"
    else
        result="FAILED (see $log)"
        status=1
    fi
    end=$(date +%s)
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
    cov=$(echo "$last" | grep -o 'cov: [0-9]*' || true)
    ft=$(echo "$last" | grep -o 'ft: [0-9]*' || true)
    echo "$t: $result, executions ${execs:-?}, ${cov:-cov: ?} ${ft:-ft: ?}, $((end - start)) s"
    [ "$result" = ok ] || tail -n 40 "$log"
done
exit $status
