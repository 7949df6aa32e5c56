#!/usr/bin/python3
"""Back up all: the console's originals of N titles kept on K connections, on a Wi-Fi-like link (the
console emulation at --rtt-ms 5 and --mbps 50, one link shared by all connections). Every title's
icon is a 512x512 photo-like PNG (plasma and noise), the only icon file a "many" title holds.

    bench/backupall.py [BUILD]      builds bench_tools in BUILD (default build/) first
    BENCH_RUNS (default 1) runs of each; BENCH_TITLES (default "300"); BENCH_KS (default "8")

The floor is what a fair parallel client can't beat on that link: every byte of the files kept over
50 Mbit/s, plus the round trips of one title's dialogue (connect, greeting, USER, PASS, CWD,
TYPE/PASV/LIST and its data, TYPE/PASV/RETR and its data), the others overlapping it. Aim: 300 titles
within 1.3x of the floor."""
import os
import tempfile

import benchlib

RTT_MS = benchlib.WIFI_RTT_MS
MBPS = benchlib.WIFI_MBPS
# The job lists every title first, then fetches on new connections: a fair client lists and fetches
# on one. Its floor counts one title's dialogue once.
TITLE_TRIPS = 12


def main():
    build, network, runs = benchlib.start(1)
    counts = benchlib.env_numbers("BENCH_TITLES", "300")
    ks = benchlib.env_numbers("BENCH_KS", "8")
    rows = []
    with tempfile.TemporaryDirectory(prefix="bench_backupall.") as scratch:
        for n in counts:
            root = os.path.join(scratch, "titles%d" % n)
            benchlib.photo_titles(build, root, n)
            kept = benchlib.tree_bytes(root, "icon0.png")
            floor_s = kept * 8 / (MBPS * 1e6) + TITLE_TRIPS * RTT_MS / 1000.0
            for k in ks:
                env = benchlib.connections_env(scratch, k)
                results = benchlib.wifi_runs(build, "bench_backupall_orvelle", [n], env, runs, root)
                rows.append(("%d titles" % n, k, kept, floor_s, benchlib.med(results, "elapsed_ms") / 1000.0,
                             benchlib.med(results, "listing_ms") / 1000.0))

    print("back up all on K connections at %d ms round trip and %d Mbit/s, median of %d runs; %s; %s"
          % (RTT_MS, MBPS, runs, network, benchlib.load_note()))
    print("  %-12s %3s %9s %9s %9s %9s %7s" % ("case", "K", "MB kept", "floor s", "Orvelle s", "listing s", "/floor"))
    for case, k, size, floor_s, t, lst in rows:
        print("  %-12s %3d %9.1f %9.2f %9.2f %9.2f %6.2fx" % (case, k, size / 1e6, floor_s, t, lst, t / floor_s))


if __name__ == "__main__":
    main()
