#!/usr/bin/python3
"""Start-up benchmark: Orvelle to its main window shown and back, against a minimal Qt Widgets
program, interleaved in the same run. Reports the median wall time and peak memory of each, their
ratio, and the median of the ratios pair by pair (each Orvelle start follows a minimal one).

    bench/startup.py [BUILD]     builds bench_tools in BUILD (default build/) first
    BENCH_RUNS (default 15) runs of each"""
import os
import statistics
import subprocess
import sys
import time

import benchlib

def measure(cmd, cwd, env):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{cmd[0]} failed with {proc.returncode}")
    return wall, usage.ru_maxrss / 1024.0  # KiB -> MiB

def main():
    build = benchlib.build_dir()
    runs = int(os.environ.get("BENCH_RUNS", "15"))
    run_dir = os.path.join(build, "run")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_LOGGING_RULES="qt.qpa.*=false")
    progs = {
        "orvelle": [os.path.join(build, "bench", "bench_startup_orvelle")],
        "minimal": [os.path.join(build, "bench", "bench_startup_minimal")],
    }
    results = {name: [] for name in progs}
    for name, cmd in progs.items():  # warm the page cache once
        measure(cmd, run_dir, env)
    for _ in range(runs):
        for name, cmd in progs.items():
            results[name].append(measure(cmd, run_dir, env))
    med = {n: (statistics.median(w for w, _ in r), statistics.median(m for _, m in r)) for n, r in results.items()}
    (ow, om), (mw, mm) = med["orvelle"], med["minimal"]
    # Each Orvelle start runs right after a minimal one: the ratio pair by pair follows the machine's drift.
    pairs = list(zip(results["orvelle"], results["minimal"]))
    pw = statistics.median(o[0] / m[0] for o, m in pairs)
    pm = statistics.median(o[1] / m[1] for o, m in pairs)
    print(f"start-up, median of {runs} runs (offscreen); {benchlib.load_note()}:")
    print(f"  orvelle  {ow * 1000:7.1f} ms  {om:6.1f} MiB peak")
    print(f"  minimal  {mw * 1000:7.1f} ms  {mm:6.1f} MiB peak")
    print(f"  ratio    {ow / mw:7.2f} x wall  {om / mm:6.2f} x memory   (aim: <= 1.30 both)")
    print(f"  by pairs {pw:7.2f} x wall  {pm:6.2f} x memory   (median of the {len(pairs)} pairs' ratios)")

if __name__ == "__main__":
    main()
