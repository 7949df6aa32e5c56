#!/usr/bin/python3
"""Caching benchmark: the main window's whole connect (discovery, caching every title, the icon
editor opening) against a minimal C++ client that sends the same FTP dialogue on plain sockets,
both against one console emulation process, interleaved in the same run, at several round-trip
times. Orvelle's caching bar no longer animates (it is the share of titles settled), so by default
the minimal client sleeps no pauses either; BENCH_PAUSE_MS puts them back in the yardstick only.

    bench/caching.py [BUILD]     builds bench_tools in BUILD (default build/) first
    BENCH_RUNS (default 5) runs of each, BENCH_TITLES (default "50"), BENCH_RTTS (default "0 1 5", ms),
    BENCH_PAUSE_MS (default 0)

Before the timed runs, each program connects once to a peer that logs what it receives, and the
two dialogues must be identical command for command and connection for connection. That log also
gives the round trips the dialogue needs, so the floor a network of that round-trip time puts under
any client: a control connection and its greeting cost two, a command one, a data connection one,
and an upload's 226 one more (the emulation's --rtt-ms waits the same way).

As root the run happens in a private network namespace (see benchlib.private_network). Every title
costs four TCP connections and four sockets in TIME_WAIT for a minute; with thousands of them the
kernel's port search gets slow for both programs, so the driver waits until few are left."""
import os
import statistics
import sys
import tempfile
import time

import benchlib

TIME_WAIT_LIMIT = 5000
TIME_WAIT_PATIENCE = 120  # seconds


def time_wait_sockets():
    count = 0
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                count += sum(1 for line in f if line.split()[3] == "06")
        except OSError:
            pass
    return count


def wait_for_free_ports():
    deadline = time.monotonic() + TIME_WAIT_PATIENCE
    while time_wait_sockets() > TIME_WAIT_LIMIT and time.monotonic() < deadline:
        time.sleep(2)


def dialogue(commands):
    """The logged commands grouped per control connection, in connection order."""
    by_conn = {}
    for conn, command in commands:
        by_conn.setdefault(int(conn), []).append(command)
    return [by_conn[c] for c in sorted(by_conn)]


def round_trips(conversation):
    """Round trips a dialogue needs on a network: two per control connection (handshake, greeting),
    one per command, one per data connection (a PASV is followed by one), one more per upload."""
    total = 0
    for commands in conversation:
        total += 2 + len(commands)
        total += sum(1 for c in commands if c == "PASV")
        total += sum(1 for c in commands if c.startswith("STOR "))
    return total


def check_dialogues(progs, root, titles, env, scratch):
    seen = {}
    for name, cmd in progs.items():
        log = os.path.join(scratch, name + ".log")
        with benchlib.Peer(root, log) as peer:
            benchlib.run(cmd(peer.port, titles, 0), env)
            seen[name] = dialogue(peer.commands())
    if seen["orvelle"] != seen["minimal"]:
        sys.exit("the minimal client's dialogue differs from Orvelle's; the comparison would not be fair")
    return seen["orvelle"]


def main():
    build, network, runs = benchlib.start(5)
    counts = benchlib.env_numbers("BENCH_TITLES", "50")
    rtts = benchlib.env_numbers("BENCH_RTTS", "0 1 5")
    pause_ms = int(os.environ.get("BENCH_PAUSE_MS", "0"))
    progs = {
        "minimal": lambda port, n, pause: [os.path.join(build, "bench", "bench_cache_minimal"), port, str(n),
                                           str(pause)],
        "orvelle": lambda port, n, pause: [os.path.join(build, "bench", "bench_cache_orvelle"), port, str(n),
                                           str(pause)],
    }
    rows = []
    with tempfile.TemporaryDirectory(prefix="bench_caching.") as scratch:
        env = benchlib.qt_env(scratch)
        for n in counts:
            root = os.path.join(scratch, "tree%d" % n)
            benchlib.console_tree(root, "many", "--titles", str(n))
            conversation = check_dialogues(progs, root, n, env, scratch)
            trips = round_trips(conversation)
            per_title = trips / n
            print("dialogue check at %d titles: both sent the same %d commands on %d control connections, "
                  "%d round trips (%.1f per title, discovery included)"
                  % (n, sum(len(c) for c in conversation), len(conversation), trips, per_title))
            for rtt in rtts:
                with benchlib.Peer(root, rtt_ms=rtt) as peer:

                    def measure(cmd):
                        wait_for_free_ports()
                        return benchlib.run(cmd(peer.port, n, pause_ms), env)

                    results = benchlib.interleaved(progs, runs, measure)
                rows.append((n, rtt, trips, per_title, results))

    med = benchlib.med
    print("caching N titles from the console emulation, median of %d runs each; %s; %s"
          % (runs, network, benchlib.load_note()))
    print("progress pauses: %d ms per value in both programs (97 values, %.0f ms a connect)"
          % (pause_ms, 97 * pause_ms))
    print("  %5s %4s | %8s %8s %6s | %8s %8s | %8s %8s | %9s %8s %8s | %8s %9s" % (
        "", "RTT", "orvelle", "minimal", "", "floor", "floor", "orvelle", "minimal", "orvelle:", "", "", "orvelle",
        "peak"))
    print("  %5s %4s | %8s %8s %6s | %8s %8s | %8s %8s | %9s %8s %8s | %8s %9s" % (
        "N", "ms", "ms/title", "ms/title", "ratio", "RTT", "+pauses", "CPU ms", "CPU ms", "discovery", "caching",
        "editor", "peak MiB", "-idle MiB"))
    for n, rtt, trips, per_title, r in rows:
        o, m = r["orvelle"], r["minimal"]
        ot, mt = med(o, "elapsed_ms"), med(m, "elapsed_ms")
        above = statistics.median((x["painted_peak_kib"] - x["idle_rss_kib"]) / 1024 for x in o)
        floor_rtt = trips * rtt / n
        print("  %5d %4d | %8.2f %8.2f %5.2fx | %8.2f %8.2f | %8.0f %8.0f | %9.1f %8.1f %8.1f | %8.1f %9.1f" % (
            n, rtt, ot / n, mt / n, ot / mt, floor_rtt, floor_rtt + 97 * pause_ms / n, med(o, "cpu_ms"),
            med(m, "cpu_ms"), med(o, "discovery_ms"), med(o, "caching_ms"), med(o, "editor_ms"),
            med(o, "painted_peak_kib") / 1024, above))
    print("  aim: ratio <= 1.20x; peak - idle flat in N and <= 10 MiB")
    print("  (floor RTT: the dialogue's round trips times the RTT, per title, discovery included; + pauses: with")
    print("  the bar's pauses spread over the titles. CPU: the whole process, user + system; caching includes the")
    print("  bar's repaints and pauses; editor: building it, its first paint comes after the timed call)")
    print("  every run, ms: " + "; ".join(
        "N=%d RTT %d orvelle %s minimal %s" % (n, rtt, " ".join("%.0f" % x["elapsed_ms"] for x in r["orvelle"]),
                                                " ".join("%.0f" % x["elapsed_ms"] for x in r["minimal"]))
        for n, rtt, _, _, r in rows))


if __name__ == "__main__":
    main()
