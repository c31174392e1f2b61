#!/usr/bin/env bash
# Load + save of a 100,000-row submission log: our table class against
# Python's csv module, on the same generated file, in the same run.
#
#   bench/csv_compare.sh [path/to/csv_bench]      (default build/bench/csv_bench)
#
# Builds nothing; build the csv_bench target first. Prints both timings (best
# wall and CPU time of one load + save) and the ratio Python / ours.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bench="${1:-build/bench/csv_bench}"
repeats="${REPEATS:-7}"
python="${PYTHON:-python3}"

if [[ ! -x "$bench" ]]; then
    echo "csv_bench not found at $bench (build the csv_bench target first)" >&2
    exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/kestrix-csv-compare-XXXXXX")"
trap 'rm -rf "$work"' EXIT

"$bench" --generate="$work/log.csv"
lines=$(wc -l <"$work/log.csv")
bytes=$(wc -c <"$work/log.csv")
echo "file: $((lines - 1)) rows, $bytes bytes"

"$bench" --csv_file="$work/log.csv" --benchmark_filter='^BM_LoadAndSave$' \
    --benchmark_repetitions="$repeats" --benchmark_format=json \
    --benchmark_out="$work/ours.json" --benchmark_out_format=json >/dev/null 2>&1
"$python" "$here/csv_peer.py" "$work/log.csv" "$work/peer.csv" "$repeats" >"$work/peer.json"

# Both writers quote every value and end lines with CR LF, and our load + save
# gives back the generated file unchanged: the outputs must agree.
if cmp -s "$work/log.csv" "$work/peer.csv"; then
    echo "outputs: identical bytes"
else
    echo "outputs: differ"
fi

"$python" - "$work/ours.json" "$work/peer.json" <<'PY'
import json, sys
ours = json.load(open(sys.argv[1]))
peer = json.load(open(sys.argv[2]))
runs = [b for b in ours["benchmarks"] if b.get("run_type") == "iteration"]
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[runs[0]["time_unit"]]
wall = min(b["real_time"] for b in runs) * scale
cpu = min(b["cpu_time"] for b in runs) * scale
print(f"ours   (TMlb2):        wall {wall * 1e3:8.1f} ms   cpu {cpu * 1e3:8.1f} ms")
print(f"python (csv module):   wall {peer['wall_s'] * 1e3:8.1f} ms   cpu {peer['cpu_s'] * 1e3:8.1f} ms")
print(f"ratio python / ours:   wall {peer['wall_s'] / wall:8.2f} x    cpu {peer['cpu_s'] / cpu:8.2f} x")
PY
