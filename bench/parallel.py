#!/usr/bin/python3
"""Parallel connections benchmark: a connect of N titles (and of accounts) on a Wi-Fi-like link, the
console emulation at --rtt-ms 5 and --mbps 50 (one link shared by all connections), with Orvelle
caching on K connections at once. Every title's icon is a 512x512 photo-like PNG (plasma and noise).

    bench/parallel.py [BUILD]       builds bench_tools in BUILD (default build/) first
    BENCH_RUNS (default 1) runs of each; BENCH_TITLES (default "100 300"); BENCH_KS (default "1 4 8");
    BENCH_ACCOUNTS (default 16)

The floor is what the link can't do faster: every byte of the listings and files over 50 Mbit/s,
plus the round trips one connection's dialogue for one title needs. Aims: 100 titles within 1.5x
of the floor (6 s), 300 titles within 1.5x (17.8 s); 16 accounts within 1.5x."""
import os
import shutil
import tempfile

import benchlib

RTT_MS = benchlib.WIFI_RTT_MS
MBPS = benchlib.WIFI_MBPS
TITLE_TRIPS = 18  # connect, greeting, USER, PASS, CWD x2, TYPE/PASV/LIST, TYPE/PASV/RETR x2, and data


def main():
    build, network, runs = benchlib.start(1)
    counts = benchlib.env_numbers("BENCH_TITLES", "100 300")
    ks = benchlib.env_numbers("BENCH_KS", "1 4 8")
    accounts = int(os.environ.get("BENCH_ACCOUNTS", "16"))
    rows = []
    with tempfile.TemporaryDirectory(prefix="bench_parallel.") as scratch:
        for n in counts:
            root = os.path.join(scratch, "titles%d" % n)
            benchlib.photo_titles(build, root, n)
            size = benchlib.tree_bytes(root)
            floor_s = size * 8 / (MBPS * 1e6) + TITLE_TRIPS * RTT_MS / 1000.0
            for k in ks:
                env = benchlib.connections_env(scratch, k)
                results = benchlib.wifi_runs(build, "bench_cache_orvelle", [n, 10], env, runs, root)
                rows.append(("%d titles" % n, k, size, floor_s, benchlib.med(results, "elapsed_ms") / 1000.0,
                             max(r["gui_stall_ms"] for r in results)))
        http_dir = os.path.join(scratch, "http")
        template = os.path.join(scratch, "accounts")
        benchlib.console_tree(template, "many", "--titles", "0", "--accounts", str(accounts), "--http-dir", http_dir)
        size = benchlib.tree_bytes(template) + benchlib.tree_bytes(http_dir)
        floor_s = size * 8 / (MBPS * 1e6) + 14 * RTT_MS / 1000.0
        root = os.path.join(scratch, "accounts-run")

        def fresh():
            shutil.rmtree(root, ignore_errors=True)
            shutil.copytree(template, root)

        for k in ks:
            results = benchlib.wifi_runs(build, "bench_profiles_orvelle", [accounts, 10],
                                         benchlib.connections_env(scratch, k), runs, root, http_dir=http_dir,
                                         prepare=fresh)
            rows.append(("%d accounts" % accounts, k, size, floor_s, benchlib.med(results, "elapsed_ms") / 1000.0,
                         max(r["gui_stall_ms"] for r in results)))

    print("connect on K connections at %d ms round trip and %d Mbit/s, median of %d runs; %s; %s"
          % (RTT_MS, MBPS, runs, network, benchlib.load_note()))
    print("  %-12s %3s %9s %9s %9s %7s %11s" % ("case", "K", "MB", "floor s", "Orvelle s", "/floor", "stall ms"))
    for case, k, size, floor_s, t, stall in rows:
        print("  %-12s %3d %9.1f %9.2f %9.2f %6.2fx %11.1f" % (case, k, size / 1e6, floor_s, t, t / floor_s, stall))


if __name__ == "__main__":
    main()
