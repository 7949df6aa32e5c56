#!/usr/bin/python3
"""Second-connect benchmark: a connect job (game icon mode, until every title is cached) against a
console that changed nothing, or 10 titles, since the last connect in the same data folder. The
console emulation runs at --rtt-ms 5 and --mbps 50 (one link shared by all connections), Nagle on;
every icon is a 512x512 photo-like PNG.

    bench/reconnect.py [BUILD]      builds bench_tools in BUILD (default build/) first
    BENCH_RUNS (default 3) runs of each case; BENCH_TITLES (default "300"); BENCH_CHANGED (default 10);
    BENCH_RTT (default 5, ms)

Cases, each run in the data folder the first connect filled: "first" (an empty cache, every file
fetched), "unchanged" (nothing changed on the console), "changed" (BENCH_CHANGED titles got a new
icon before the run; they alternate between two pictures from run to run), and "refresh" (the job's
refresh flag: everything fetched again). The command log says how many RETRs each run sent.

Floors: a title's dialogue without downloads is 10 round trips (connection and greeting 2, USER,
PASS, CWD to the folder, CWD to the title, TYPE, PASV, data connection, LIST), and 8 connections run
side by side, so N titles cost at least N * 10 / 8 round trips after discovery (about 17 round
trips on three connections); a changed file adds its bytes over the link and 4 round trips on its
connection. Aims: unchanged at most 2 s for 300 titles; changed at most 2 s plus the changed bytes."""
import os
import shutil
import tempfile

import benchlib

LANES = 8
TITLE_TRIPS = 10
DISCOVERY_TRIPS = 17


def retrs(peer, since):
    commands = peer.commands()
    return sum(1 for _, c in commands[since:] if c.startswith("RETR ")), len(commands)


def main():
    bench = benchlib.Reconnect(3)
    rtt_ms, runs, changed = bench.rtt_ms, bench.runs, bench.changed
    rows = []
    with tempfile.TemporaryDirectory(prefix="bench_reconnect.") as scratch:
        env = benchlib.qt_env(scratch)
        for n in bench.counts:
            root, folders = bench.console(scratch, n)
            data = os.path.join(scratch, "data%d" % n)
            log = os.path.join(scratch, "commands%d.log" % n)
            prog = os.path.join(bench.build, "bench", "bench_reconnect_orvelle")
            results = {"first": [], "unchanged": [], "changed": [], "refresh": []}
            with bench.peer(root, log=log) as peer:
                seen = 0

                def connect(case, *extra):
                    nonlocal seen
                    r = benchlib.run([prog, peer.port, str(n), *extra, "--data", data], env)
                    r["retrs"], seen = retrs(peer, seen)
                    results[case].append(r)

                changed_bytes = 0
                for round_no in range(runs):
                    shutil.rmtree(data, ignore_errors=True)
                    connect("first")
                    connect("unchanged")
                    changed_bytes = bench.change(folders, round_no)
                    connect("changed")
                    connect("refresh", "--refresh")
            lane_s = (DISCOVERY_TRIPS + n * TITLE_TRIPS / LANES) * rtt_ms / 1000.0
            rows.append((n, "unchanged", results["unchanged"], lane_s, 2.0))
            rows.append((n, "%d changed" % changed, results["changed"],
                         lane_s + bench.link_seconds(changed_bytes) + 4 * rtt_ms / 1000.0,
                         2.0 + bench.link_seconds(changed_bytes)))
            rows.append((n, "first", results["first"], None, None))
            rows.append((n, "refresh", results["refresh"], None, None))

    print(bench.heading("second connect"))
    print("  %5s %-11s %9s %9s %9s %7s %8s %9s" % ("N", "case", "seconds", "floor s", "aim s", "met", "RETRs",
                                                   "stall ms"))
    for n, case, r, floor_s, aim in rows:
        t = benchlib.med(r, "elapsed_ms") / 1000.0
        print("  %5d %-11s %9.2f %9s %9s %7s %8d %9.1f" % (
            n, case, t, "%.2f" % floor_s if floor_s is not None else "-", "%.2f" % aim if aim else "-",
            ("yes" if t <= aim else "no") if aim else "-", int(benchlib.med(r, "retrs")),
            max(x["gui_stall_ms"] for x in r)))
    print("  every run, s: " + "; ".join("N=%d %s %s" % (n, case, " ".join("%.2f" % (x["elapsed_ms"] / 1000) for x in r))
                                          for n, case, r, _, _ in rows))


if __name__ == "__main__":
    main()
