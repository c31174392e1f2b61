#!/usr/bin/env python3
"""Peer for csv_bench: Python's csv module reading and writing the same log.

usage: csv_peer.py INPUT.csv OUTPUT.csv [REPEATS]

Reads INPUT whole into a list of rows and writes every row to OUTPUT with
every value quoted and CR LF line ends, like the table files. Prints one JSON
object: the best wall and CPU seconds of one read plus write over REPEATS runs.
"""
import csv
import json
import sys
import time


def load_and_save(src, dst):
    # latin-1 maps each byte to one character, so the data pass as bytes.
    with open(src, newline="", encoding="latin-1") as f:
        rows = list(csv.reader(f))
    with open(dst, "w", newline="", encoding="latin-1") as f:
        csv.writer(f, quoting=csv.QUOTE_ALL, lineterminator="\r\n").writerows(rows)
    return len(rows)


def main():
    src, dst = sys.argv[1], sys.argv[2]
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    best_wall = best_cpu = float("inf")
    rows = 0
    for _ in range(repeats):
        w0, c0 = time.perf_counter(), time.process_time()
        rows = load_and_save(src, dst)
        best_wall = min(best_wall, time.perf_counter() - w0)
        best_cpu = min(best_cpu, time.process_time() - c0)
    print(json.dumps({"rows": rows, "wall_s": best_wall, "cpu_s": best_cpu}))


if __name__ == "__main__":
    main()
