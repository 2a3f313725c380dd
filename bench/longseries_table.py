#!/usr/bin/env python3
"""Runs cells of the long-series table and prints them as a Markdown table, with the machine's load.

Each cell is one run of bench/engine_longseries_bench (one core; automatic or exhaustive path) or
of bench/run_longseries_bench (the cohort on the run's worker pool), each in a process of its own
with a time limit, so that a cell that does not finish is reported as such and the others still
run. The "placements" column is the (placement, response) error sums the searches worked out.

    bench/longseries_table.py [--build build] [--timeout 600] [--against OTHER [--repeat 5]] CELL...
    bench/longseries_table.py [--build build] [--against OTHER] [--repeat 5] --speedup ONE MANY

A CELL is points/kmax/selection[/exhaustive|/workers=N]; selection is perm (4,499 permutations,
parametric intervals), defaults (the session defaults) or bic (BIC, parametric intervals).
Without cells, the cells that finish within a few minutes on one core are run.

With --speedup ONE MANY, the two cells (one worker, then the pool) are run one after the other
--repeat times with each build folder (--build, and --against where given, the builds taking
turns), and each pair's time on one worker over its time on the pool is printed with the load
just before the pair: on a shared machine the load moves from one minute to the next, so the
pairs, not medians taken minutes apart, show what a user meets.

With --against, each cell is run --repeat times with the binaries of both build folders, the
order of the two changing from one repetition to the next (on a busy machine the first of two
runs in a row is not the faster one), and the medians of both are printed side by side with the
ratio of the CPU times. A pool cell (workers=N) is timed by its wall time instead, the ratio
being that of the wall times, with the CPU time of all the process's threads beside it (the
benchmark's own CPU time is its calling thread's alone).
"""
import argparse
import json
import os
import resource
import statistics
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


def parse_cell(build, cell):
    """The binary, the benchmark's name and the path's name of a cell."""
    parts = cell.split("/")
    points, kmax, selection = int(parts[0]), int(parts[1]), SELECTIONS[parts[2]]
    extra = parts[3] if len(parts) > 3 else ""
    if extra.startswith("workers="):
        workers = int(extra.split("=")[1])
        return (os.path.join(build, "bench", "run_longseries_bench"),
                f"BM_OneCohortOnWorkers/points:{points}/kmax:{kmax}/selection:{selection}/workers:{workers}/",
                f"pool, {workers} workers")
    exhaustive = 1 if extra == "exhaustive" else 0
    return (os.path.join(build, "bench", "engine_longseries_bench"),
            f"BM_OneCohort/points:{points}/kmax:{kmax}/selection:{selection}/exhaustive:{exhaustive}/",
            "exhaustive" if exhaustive else "automatic")


def head_of(cell, path):
    """A row's first columns: points, bendmarks, selection, path."""
    parts = cell.split("/")
    return [parts[0], parts[1], NAMES[SELECTIONS[parts[2]]], path]


def children_cpu():
    """The CPU seconds of every thread of the finished child processes so far."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_once(binary, name, timeout):
    """One run: ("ok", wall seconds, CPU seconds, placements, selected, the process's CPU seconds),
    ("timeout",) or ("failed", stderr's end)."""
    cpu_before = children_cpu()
    try:
        done = subprocess.run([binary, "--benchmark_filter=^" + name, "--benchmark_format=json"],
                              capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return ("timeout",)
    process_cpu = children_cpu() - cpu_before
    runs = json.loads(done.stdout or "{}").get("benchmarks", [])
    if done.returncode != 0 or not runs:
        return ("failed", done.stderr.strip()[-80:])
    r = runs[0]
    scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[r.get("time_unit", "ns")]
    return ("ok", r["real_time"] * scale, r["cpu_time"] * scale, r.get("placements", 0.0),
            r.get("label", "").split("selected ")[-1], process_cpu)


def compare_cell(build, other, cell, timeout, repeat):
    """The medians of both builds' runs of a cell, the order of the two alternating."""
    binary, name, path = parse_cell(build, cell)
    other_binary = parse_cell(other, cell)[0]
    before = load()
    got = {binary: [], other_binary: []}
    for i in range(repeat):
        for b in ((binary, other_binary) if i % 2 == 0 else (other_binary, binary)):
            r = run_once(b, name, timeout)
            if r[0] == "ok":
                got[b].append(r[1:])
    row = head_of(cell, path)
    # A pool cell's time is its wall time (the workers' CPU beside it); any other's its CPU time.
    pool = "workers=" in cell
    timed = 0 if pool else 1
    for b in (binary, other_binary):
        runs = got[b]
        if not runs:
            row += [f"> {timeout} s or failed", ""]
            continue
        time = f"{statistics.median(r[timed] for r in runs):.4f} s"
        if pool:
            time += f" wall (CPU {statistics.median(r[4] for r in runs):.2f} s)"
        row += [time, f"{runs[0][2]:,.0f}"]
    if got[binary] and got[other_binary]:
        cpu = [statistics.median(r[timed] for r in got[b]) for b in (binary, other_binary)]
        row.append(f"{cpu[0] / cpu[1]:.3f}")
    else:
        row.append("")
    return row + [str(min(len(got[binary]), len(got[other_binary]))), before]


def run_cell(build, cell, timeout):
    binary, name, path = parse_cell(build, cell)
    head = head_of(cell, path)
    before = load()
    r = run_once(binary, name, timeout)
    if r[0] == "timeout":
        return head + [f"> {timeout} s", "", "", "", before]
    if r[0] == "failed":
        return head + ["failed", "", "", r[1], before]
    return head + [f"{r[1]:.2f} s", f"{r[2]:.2f} s", f"{r[3]:,.0f}", r[4], before]


def speedup_pairs(builds, one, many, timeout, repeat):
    """Rows of (repetition, build, load, one's time, many's time, their ratio): the time of a pool
    cell is its wall time, any other's its CPU time."""
    rows = []
    for i in range(repeat):
        for build in (builds if i % 2 == 0 else list(reversed(builds))):
            before = load()
            times = []
            for cell in (one, many):
                binary, name, _ = parse_cell(build, cell)
                r = run_once(binary, name, timeout)
                times.append(None if r[0] != "ok" else r[1] if "workers=" in cell else r[2])
            ratio = f"{times[0] / times[1]:.2f}" if None not in times else ""
            shown = [f"{t:.3f} s" if t is not None else "failed" for t in times]
            rows.append([str(i + 1), build, before] + shown + [ratio])
            print("| " + " | ".join(rows[-1]) + " |", flush=True)
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--timeout", type=int, default=600)
    parser.add_argument("--against", help="a second build folder, run beside the first")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--speedup", nargs=2, metavar=("ONE", "MANY"),
                        help="run the two cells in pairs and print each pair's ratio")
    parser.add_argument("cells", nargs="*")
    args = parser.parse_args()
    if args.speedup:
        one, many = args.speedup
        print(f"| run | build | load (1, 5, 15 min) | {one} | {many} | ratio |")
        print("|---|---|---|---|---|---|")
        builds = [args.build] + ([args.against] if args.against else [])
        speedup_pairs(builds, one, many, args.timeout, args.repeat)
        return 0
    if args.against:
        print(f"| points | k <= | selection | path | CPU ({args.build}) | placements | CPU ({args.against}) | "
              "placements | ratio | runs | load (1, 5, 15 min) |")
        print("|---|---|---|---|---|---|---|---|---|---|---|")
        for cell in args.cells or DEFAULT_CELLS:
            row = compare_cell(args.build, args.against, cell, args.timeout, args.repeat)
            print("| " + " | ".join(row) + " |", flush=True)
        return 0
    print("| points | k <= | selection | path | wall | CPU | placements | selected | load (1, 5, 15 min) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for cell in args.cells or DEFAULT_CELLS:
        print("| " + " | ".join(run_cell(args.build, cell, args.timeout)) + " |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
