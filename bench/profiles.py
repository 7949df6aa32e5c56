#!/usr/bin/python3
"""Profile cache benchmark: the main window's whole connect in profile avatar mode (the account
listing, avatar.png and online.json of every account over FTP, each original avatar over HTTP, the
avatar editor opening) against a minimal C++ client that sends the same FTP dialogue and the same
GETs on plain sockets, both against one console emulation with its loopback HTTP server,
interleaved in the same run. The caching bar's 10 ms pauses are on in both.

    bench/profiles.py [BUILD]     builds bench_tools in BUILD (default build/) first
    BENCH_RUNS (default 5) runs of each, BENCH_ACCOUNTS (default 50), BENCH_RTTS (default "0", ms;
    the round-trip time applies to FTP only), BENCH_PAUSE_MS (default 10)

Before the timed runs, each program connects once to a peer that logs what it receives, and the
two FTP dialogues must be identical; the minimal client counts its GETs, Orvelle's run must end
with every original avatar cached. As root the run happens in a private network namespace."""
import os
import shutil
import sys
import tempfile

import benchlib


def main():
    build, network, runs = benchlib.start(5)
    n = int(os.environ.get("BENCH_ACCOUNTS", "50"))
    rtts = benchlib.env_numbers("BENCH_RTTS", "0")
    pause_ms = int(os.environ.get("BENCH_PAUSE_MS", "10"))
    progs = {
        "minimal": lambda port, pause: [os.path.join(build, "bench", "bench_profiles_minimal"), port, str(n),
                                        str(pause)],
        "orvelle": lambda port, pause: [os.path.join(build, "bench", "bench_profiles_orvelle"), port, str(n),
                                        str(pause)],
    }
    rows = []
    with tempfile.TemporaryDirectory(prefix="bench_profiles.") as scratch:
        env = benchlib.qt_env(scratch)
        template, root, http_dir = (os.path.join(scratch, d) for d in ("template", "tree", "http"))
        benchlib.console_tree(template, "many", "--titles", "0", "--accounts", str(n), "--http-dir", http_dir)

        def fresh_tree():
            # Each emulation points the records at its own HTTP server, so it starts from the template.
            shutil.rmtree(root, ignore_errors=True)
            shutil.copytree(template, root)
            return root

        seen = {}
        for name, cmd in progs.items():
            log = os.path.join(scratch, name + ".log")
            with benchlib.Peer(fresh_tree(), log, http_dir=http_dir) as peer:
                values = benchlib.run(cmd(peer.port, 0), env)
                seen[name] = [c for _, c in peer.commands()]
            if name == "minimal" and int(values["http_requests"]) != n:
                sys.exit("the minimal client sent %d GETs for %d accounts" % (values["http_requests"], n))
        if seen["orvelle"] != seen["minimal"]:
            sys.exit("the minimal client's FTP dialogue differs from Orvelle's; the comparison would not be fair")
        print("dialogue check at %d accounts: both sent the same %d FTP commands and %d GETs"
              % (n, len(seen["orvelle"]), n))
        for rtt in rtts:
            with benchlib.Peer(fresh_tree(), rtt_ms=rtt, http_dir=http_dir) as peer:
                results = benchlib.interleaved(progs, runs, lambda cmd: benchlib.run(cmd(peer.port, pause_ms), env))
            rows.append((rtt, results))

    med = benchlib.med
    print("profile cache of %d accounts from the console emulation and its HTTP server, median of %d runs each;"
          % (n, runs))
    print("  %s; %s; pauses %d ms per value in both" % (network, benchlib.load_note(), pause_ms))
    print("  %4s | %10s %10s %6s | %8s %8s | %9s %8s %8s | %8s" % ("RTT", "orvelle", "minimal", "", "orvelle",
                                                                   "minimal", "orvelle:", "", "", "orvelle"))
    print("  %4s | %10s %10s %6s | %8s %8s | %9s %8s %8s | %8s" % ("ms", "ms/account", "ms/account", "ratio",
                                                                   "CPU ms", "CPU ms", "discovery", "caching",
                                                                   "editor", "peak MiB"))
    for rtt, r in rows:
        o, m = r["orvelle"], r["minimal"]
        ot, mt = med(o, "elapsed_ms"), med(m, "elapsed_ms")
        print("  %4d | %10.2f %10.2f %5.2fx | %8.0f %8.0f | %9.1f %8.1f %8.1f | %8.1f" % (
            rtt, ot / n, mt / n, ot / mt, med(o, "cpu_ms"), med(m, "cpu_ms"), med(o, "discovery_ms"),
            med(o, "caching_ms"), med(o, "editor_ms"), med(o, "maxrss_kib") / 1024))
    print("  aim: ratio <= 1.30x")
    print("  every run, ms: " + "; ".join(
        "RTT %d orvelle %s minimal %s" % (rtt, " ".join("%.0f" % x["elapsed_ms"] for x in r["orvelle"]),
                                          " ".join("%.0f" % x["elapsed_ms"] for x in r["minimal"]))
        for rtt, r in rows))


if __name__ == "__main__":
    main()
