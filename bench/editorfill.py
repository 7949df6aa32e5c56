#!/usr/bin/python3
"""Editor fill-in benchmark: a connect of the main window in game icon mode as a user sees it,
against a 300-title console whose icons are 512x512 photo-like PNGs, at --rtt-ms 5 and --mbps 50
(one link shared by all connections), Nagle on. Three times from the press of Connect: the icon
editor open on the listed titles, its first title shown with its picture, and every title shown;
and the GUI thread's longest stall meanwhile.

    bench/editorfill.py [BUILD]     builds bench_tools in BUILD (default build/) first
    BENCH_RUNS (default 3) rounds; BENCH_TITLES (default "300"); BENCH_CHANGED (default 10);
    BENCH_RTT (default 5, ms)

Cases, each round in one data folder: "first" (an empty cache), "unchanged" (a second connect,
nothing changed on the console), "changed" (BENCH_CHANGED titles got a new icon before it).
Aims: the editor showing its first title within 1 s (any case); every title shown within 2 s when
nothing changed, within 2 s plus the changed bytes over the link when BENCH_CHANGED changed; no
stall over 100 ms."""
import os
import shutil
import tempfile

import benchlib


def main():
    bench = benchlib.Reconnect(3)
    rows = []
    with tempfile.TemporaryDirectory(prefix="bench_editorfill.") as scratch:
        env = benchlib.qt_env(scratch)
        for n in bench.counts:
            root, folders = bench.console(scratch, n)
            data = os.path.join(scratch, "data%d" % n)
            prog = os.path.join(bench.build, "bench", "bench_editorfill_orvelle")
            results = {"first": [], "unchanged": [], "changed": []}
            changed_bytes = 0
            with bench.peer(root) as peer:
                for round_no in range(bench.runs):
                    shutil.rmtree(data, ignore_errors=True)
                    results["first"].append(benchlib.run([prog, peer.port, str(n), "--data", data], env))
                    results["unchanged"].append(benchlib.run([prog, peer.port, str(n), "--data", data], env))
                    changed_bytes = bench.change(folders, round_no)
                    results["changed"].append(benchlib.run([prog, peer.port, str(n), "--data", data], env))
            extra = bench.link_seconds(changed_bytes)
            rows.append((n, "first", results["first"], None))
            rows.append((n, "unchanged", results["unchanged"], 2.0))
            rows.append((n, "%d changed" % bench.changed, results["changed"], 2.0 + extra))

    print(bench.heading("editor fill-in"))
    print("  %5s %-11s %9s %9s %9s %9s %9s %9s" % ("N", "case", "editor s", "first s", "all s", "aim s", "met",
                                                   "stall ms"))
    for n, case, r, aim in rows:
        first = benchlib.med(r, "first_ms") / 1000.0
        whole = benchlib.med(r, "elapsed_ms") / 1000.0
        met = first <= 1.0 and (aim is None or whole <= aim)
        print("  %5d %-11s %9.2f %9.2f %9.2f %9s %9s %9.1f" % (
            n, case, benchlib.med(r, "editor_ms") / 1000.0, first, whole, "%.2f" % aim if aim else "-",
            "yes" if met else "no", max(x["gui_stall_ms"] for x in r)))
    print("  every run (first shown / all shown), s: " + "; ".join(
        "N=%d %s %s" % (n, case, " ".join("%.2f/%.2f" % (x["first_ms"] / 1000, x["elapsed_ms"] / 1000) for x in r))
        for n, case, r, _ in rows))


if __name__ == "__main__":
    main()
