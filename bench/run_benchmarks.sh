#!/usr/bin/env bash
# Runs the two benchmark programs and prints their medians as tables: one physics update with 6,
# 100 and 1000 animals (bench_physics), and loading the models (bench_model). Google Benchmark
# repeats each case; the median of the repetitions is the figure, the spread says how steady the
# machine was. Not part of the test pass.
#
# Usage: bench/run_benchmarks.sh [repetitions of the physics cases, default: 7]
#   HENWARDEN_BUILD_DIR   the build folder holding bench/ (default build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/game-tree.sh"
build="$(henwarden_build_dir)"
repetitions="${1:-7}"
for program in physics/bench_physics model/bench_model; do
  [ -x "$build/bench/$program" ] || { echo "no $build/bench/$program: build it first" >&2; exit 1; }
done
work="$(mktemp -d /tmp/henwarden-benchmarks.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# run PROGRAM: JSON results of every repetition's median, mean and deviation. Run from the build
# folder, whose asset search finds the repository's assets/.
run() {
  (cd "$build" && "bench/$1" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_format=json --benchmark_out="$work/$(basename "$1").json" --benchmark_out_format=json >/dev/null)
}
run physics/bench_physics
run model/bench_model

# bench_model sets its own repetitions (7), which the command line does not change.
echo "$repetitions repetitions of each physics case, $(date -u '+%Y-%m-%d %H:%M UTC'), load after the runs: $(uptime | sed 's/.*load average: //')"
python3 - "$work/bench_physics.json" "$work/bench_model.json" <<'PY'
import json, sys

# Google Benchmark writes each case in its own unit: every figure here in the table's.
to_us = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}

def real_time(b, unit_us):
    return b["real_time"] * to_us[b["time_unit"]] / unit_us

def aggregates(path):
    rows = {}
    for b in json.load(open(path))["benchmarks"]:
        name = b.get("run_name", b["name"])
        rows.setdefault(name, {})[b.get("aggregate_name", "")] = b
    return rows

print()
print("| animals | median update (µs) | stddev (µs) |")
print("|---:|---:|---:|")
for name, agg in aggregates(sys.argv[1]).items():
    median, stddev = agg["median"], agg["stddev"]
    print(f"| {name.split('/')[1]} | {real_time(median, 1):.1f} | {real_time(stddev, 1):.1f} |")
print()
print("| models loaded | median (ms) | stddev (ms) |")
print("|---|---:|---:|")
labels = {"BM_LoadFarm": "the farm", "BM_LoadAllThreeModels": "farm, squirrel and chicken"}
for name, agg in aggregates(sys.argv[2]).items():
    median, stddev = agg["median"], agg["stddev"]
    print(f"| {labels.get(name.split('/')[0], name)} | {real_time(median, 1e3):.2f} | {real_time(stddev, 1e3):.2f} |")
PY
