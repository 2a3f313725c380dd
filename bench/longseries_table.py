#!/usr/bin/env python3
"""Runs cells of the long-series table and prints them as a Markdown table, with the machine's load.

Each cell is one run of bench/engine_longseries_bench (one core; automatic or exhaustive path) or
of bench/run_longseries_bench (the cohort on the run's worker pool), each in a process of its own
with a time limit, so that a cell that does not finish is reported as such and the others still
run. The "placements" column is the (placement, response) error sums the searches worked out.

    bench/longseries_table.py [--build build] [--timeout 600] CELL...

A CELL is points/kmax/selection[/exhaustive|/workers=N]; selection is perm (4,499 permutations,
parametric intervals), defaults (the session defaults) or bic (BIC, parametric intervals).
Without cells, the cells that finish within a few minutes on one core are run.
"""
import argparse
import json
import os
import subprocess
import sys

SELECTIONS = {"perm": 0, "defaults": 1, "bic": 2}
NAMES = {0: "permutation 4,499", 1: "session defaults", 2: "BIC"}

DEFAULT_CELLS = [
    "30/5/perm", "30/5/perm/exhaustive", "30/5/defaults", "30/5/bic",
    "47/5/perm", "47/7/perm", "47/7/defaults", "47/7/bic", "47/7/bic/exhaustive",
    "60/5/perm", "60/7/defaults", "60/7/bic",
    "80/5/perm", "80/7/bic", "80/5/defaults",
    "120/3/perm", "120/5/bic", "120/7/bic", "120/5/defaults",
    "240/5/bic",
    "47/7/perm/workers=1", "47/7/perm/workers=8",
]


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run_cell(build, cell, timeout):
    parts = cell.split("/")
    points, kmax, selection = int(parts[0]), int(parts[1]), SELECTIONS[parts[2]]
    extra = parts[3] if len(parts) > 3 else ""
    if extra.startswith("workers="):
        workers = int(extra.split("=")[1])
        binary = os.path.join(build, "bench", "run_longseries_bench")
        name = f"BM_OneCohortOnWorkers/points:{points}/kmax:{kmax}/selection:{selection}/workers:{workers}/"
        path = f"pool, {workers} workers"
    else:
        exhaustive = 1 if extra == "exhaustive" else 0
        binary = os.path.join(build, "bench", "engine_longseries_bench")
        name = f"BM_OneCohort/points:{points}/kmax:{kmax}/selection:{selection}/exhaustive:{exhaustive}/"
        path = "exhaustive" if exhaustive else "automatic"
    before = load()
    try:
        done = subprocess.run([binary, "--benchmark_filter=^" + name, "--benchmark_format=json"],
                              capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return [str(points), str(kmax), NAMES[selection], path, f"> {timeout} s", "", "", "", before]
    runs = json.loads(done.stdout or "{}").get("benchmarks", [])
    if done.returncode != 0 or not runs:
        return [str(points), str(kmax), NAMES[selection], path, "failed", "", "", done.stderr.strip()[-80:], before]
    r = runs[0]
    scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[r.get("time_unit", "ns")]
    placements = r.get("placements", 0.0)
    return [str(points), str(kmax), NAMES[selection], path, f"{r['real_time'] * scale:.2f} s",
            f"{r['cpu_time'] * scale:.2f} s", f"{placements:,.0f}", r.get("label", "").split("selected ")[-1],
            before]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--timeout", type=int, default=600)
    parser.add_argument("cells", nargs="*")
    args = parser.parse_args()
    print("| points | k <= | selection | path | wall | CPU | placements | selected | load (1, 5, 15 min) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for cell in args.cells or DEFAULT_CELLS:
        print("| " + " | ".join(run_cell(args.build, cell, args.timeout)) + " |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
