#!/usr/bin/python3
"""Delayed acknowledgement benchmark: what the console's Nagle's algorithm costs Orvelle, with the
FTP client's quick acknowledgements ("after") and without them ("before"), against the console
emulation as the payload behaves ("faithful": Nagle on, every reply its own write, so a 226 waits
until the client has acknowledged the 150 before it) and with --nodelay (every reply leaves at once:
the yardstick). The four combinations run in turn, round by round, against two emulations (one of
each kind) over the same tree.

    bench/delayedack.py [BUILD]     builds bench_tools in BUILD (default build/) first
    BENCH_RUNS (default 3) runs of each, BENCH_RTTS (default "0 1 5", ms), BENCH_TITLES (default 50),
    BENCH_ACCOUNTS (default 50), BENCH_TRANSFERS (default 20), BENCH_PAUSE_MS (default 0),
    BENCH_PARTS (default "transfer caching profiles iconrun")

"Before" is the same build run with ORVELLE_BENCH_NO_QUICKACK=1: the benchmarks' copy of the network
module (bench/CMakeLists.txt) then never asks for quick acknowledgements, which is the client as it
was. Before the timed runs each program runs once before and once after against a logging
emulation: the two dialogues must be identical, command for command and connection for connection.

  transfer  ms per LIST and per RETR (with their TYPE and PASV) on one logged-in connection, at 0 ms
  caching   ms per title of a whole connect in game icon mode, BENCH_TITLES titles, at each RTT
  profiles  ms per account of a whole connect in profile avatar mode, BENCH_ACCOUNTS accounts
  iconrun   ms per file sent of case A of iconrun.py (CUSA00001 of the standard tree, icon and
            picture: the title's first change, so 88 originals downloaded and 88 files sent)

The caching bar's pauses are left out (BENCH_PAUSE_MS=0): they are the same fixed time in every
cell and would only dilute the ratios. Aim: after the fix, faithful within 1.1x of --nodelay."""
import os
import shutil
import statistics
import sys
import tempfile

import benchlib
import caching
import iconrun

MODES = ("faithful", "nodelay")
CLIENTS = ("before", "after")
CELLS = [(client, mode) for client in CLIENTS for mode in MODES]


def client_env(env, client):
    return dict(env, ORVELLE_BENCH_NO_QUICKACK="1") if client == "before" else env


class Peers:
    """One emulation of each mode at one round-trip time; `prepare(mode)` lays out that emulation's
    tree (called before it starts, and again by the workloads that change it)."""

    def __init__(self, roots, rtt, http_dirs=None):
        self.peers = {}
        for mode in MODES:
            http_dir = http_dirs[mode] if http_dirs else None
            self.peers[mode] = benchlib.Peer(roots[mode], rtt_ms=rtt, http_dir=http_dir, nodelay=mode == "nodelay")

    def __enter__(self):
        return self.peers

    def __exit__(self, *_):
        for peer in self.peers.values():
            peer.stop()


def check_same_dialogue(name, root, cmd, env, scratch, before_each=None, http_dir=None):
    """Runs cmd(port) before and after against a logging faithful emulation; exits unless both sent
    the same commands on the same connections. Returns the number of commands."""
    seen = {}
    for client in CLIENTS:
        if before_each:
            before_each()
        log = os.path.join(scratch, "%s_%s.log" % (name, client))
        with benchlib.Peer(root, log, http_dir=http_dir) as peer:
            benchlib.run(cmd(peer.port), client_env(env, client))
            seen[client] = caching.dialogue(peer.commands())
    if seen["before"] != seen["after"]:
        sys.exit("%s: the dialogue with quick acknowledgements differs from the one without" % name)
    return sum(len(c) for c in seen["after"])


def measure_cells(peers, runs, run_one):
    """The four cells in turn, each once to warm up and then `runs` rounds; run_one(client, mode, peer)."""
    return benchlib.interleaved({cell: cell for cell in CELLS}, runs,
                                lambda cell: run_one(cell[0], cell[1], peers[cell[1]]))


def transfer_part(build, env, scratch, runs, count, rows):
    root = os.path.join(scratch, "transfer")
    benchlib.console_tree(root, "many", "--titles", "1")
    prog = os.path.join(build, "bench", "bench_transfer_orvelle")
    cmd = lambda port: [prog, port, "/user/appmeta/CUSA00001", "icon0.png", str(count)]
    commands = check_same_dialogue("transfer", root, cmd, env, scratch)
    print("transfer: both sent the same %d commands" % commands)
    with Peers({m: root for m in MODES}, 0) as peers:
        results = measure_cells(peers, runs, lambda client, _, peer: benchlib.run(cmd(peer.port),
                                                                                  client_env(env, client)))
    rows.append(("transfer, ms per LIST", 0, {c: [r["list_ms"] for r in results[c]] for c in CELLS}))
    rows.append(("transfer, ms per RETR", 0, {c: [r["retr_ms"] for r in results[c]] for c in CELLS}))


def caching_part(build, env, scratch, runs, rtts, titles, pause_ms, rows):
    root = os.path.join(scratch, "caching")
    benchlib.console_tree(root, "many", "--titles", str(titles))
    prog = os.path.join(build, "bench", "bench_cache_orvelle")
    cmd = lambda port: [prog, port, str(titles), str(pause_ms)]
    commands = check_same_dialogue("caching", root, cmd, env, scratch)
    print("caching %d titles: both sent the same %d commands" % (titles, commands))
    for rtt in rtts:
        with Peers({m: root for m in MODES}, rtt) as peers:

            def one(client, _, peer):
                caching.wait_for_free_ports()
                return benchlib.run(cmd(peer.port), client_env(env, client))["elapsed_ms"] / titles

            rows.append(("caching %d titles, ms per title" % titles, rtt, measure_cells(peers, runs, one)))


def profiles_part(build, env, scratch, runs, rtts, accounts, pause_ms, rows):
    template = os.path.join(scratch, "profiles_template")
    http_dir = os.path.join(scratch, "profiles_http")
    benchlib.console_tree(template, "many", "--titles", "0", "--accounts", str(accounts), "--http-dir", http_dir)
    roots = {m: os.path.join(scratch, "profiles_" + m) for m in MODES}

    def fresh(mode):
        # Each emulation points the records at its own HTTP server, so it starts from the template.
        shutil.rmtree(roots[mode], ignore_errors=True)
        shutil.copytree(template, roots[mode])
        return roots[mode]

    prog = os.path.join(build, "bench", "bench_profiles_orvelle")
    cmd = lambda port: [prog, port, str(accounts), str(pause_ms)]
    commands = check_same_dialogue("profiles", roots["faithful"], cmd, env, scratch,
                                   before_each=lambda: fresh("faithful"), http_dir=http_dir)
    print("profile cache of %d accounts: both sent the same %d FTP commands" % (accounts, commands))
    for rtt in rtts:
        for mode in MODES:
            fresh(mode)
        with Peers(roots, rtt, {m: http_dir for m in MODES}) as peers:
            one = lambda client, _, peer: benchlib.run(cmd(peer.port), client_env(env, client))["elapsed_ms"] / accounts
            rows.append(("profile cache of %d accounts, ms per account" % accounts, rtt,
                         measure_cells(peers, runs, one)))


def iconrun_part(build, env, scratch, runs, rtts, rows):
    pics = iconrun.sources(build, [])
    template = os.path.join(scratch, "iconrun_template")
    benchlib.console_tree(template, "standard")
    roots = {m: os.path.join(scratch, "iconrun_" + m) for m in MODES}
    for mode in MODES:
        shutil.copytree(template, roots[mode])
    data = os.path.join(scratch, "iconrun_data")
    prog = os.path.join(build, "bench", "bench_iconrun_orvelle")
    cmd = lambda port: [prog, port, iconrun.FULL, pics["icon"], pics["picture"], "--data", data]

    def first_change(root):
        # A fresh title folder and a fresh data folder: the title's first change, originals kept first.
        iconrun.fresh_titles(template, root)
        shutil.rmtree(data, ignore_errors=True)

    commands = check_same_dialogue("iconrun", roots["faithful"], cmd, env, scratch,
                                   before_each=lambda: first_change(roots["faithful"]))
    files = len(iconrun.outputs(os.path.join(template, iconrun.APPMETA, iconrun.FULL)))
    print("icon run A: both sent the same %d commands (%d files sent)" % (commands, files))
    for rtt in rtts:
        with Peers(roots, rtt) as peers:

            def one(client, mode, peer):
                first_change(roots[mode])
                return benchlib.run(cmd(peer.port), client_env(env, client))["upload_ms"] / files

            rows.append(("icon run A, upload ms per file (%d sent, %d originals fetched)" % (files, files), rtt,
                         measure_cells(peers, runs, one)))


def main():
    build, network, runs = benchlib.start(3)
    rtts = benchlib.env_numbers("BENCH_RTTS", "0 1 5")
    titles = int(os.environ.get("BENCH_TITLES", "50"))
    accounts = int(os.environ.get("BENCH_ACCOUNTS", "50"))
    count = int(os.environ.get("BENCH_TRANSFERS", "20"))
    pause_ms = int(os.environ.get("BENCH_PAUSE_MS", "0"))
    parts = os.environ.get("BENCH_PARTS", "transfer caching profiles iconrun").split()
    rows = []
    with tempfile.TemporaryDirectory(prefix="bench_delayedack.") as scratch:
        env = benchlib.qt_env(scratch)
        if "transfer" in parts:
            transfer_part(build, env, scratch, runs, count, rows)
        if "caching" in parts:
            caching_part(build, env, scratch, runs, rtts, titles, pause_ms, rows)
        if "profiles" in parts:
            profiles_part(build, env, scratch, runs, rtts, accounts, pause_ms, rows)
        if "iconrun" in parts:
            iconrun_part(build, env, scratch, runs, rtts, rows)

    print("delayed acknowledgements: Orvelle before (no quick ACK) and after, against the emulation as the "
          "payload (faithful)")
    print("and with --nodelay, median of %d runs each; %s; %s; pauses %d ms" % (runs, network, benchlib.load_note(),
                                                                               pause_ms))
    print("  %-62s %4s | %9s %9s %7s | %9s %9s %7s" % ("", "RTT", "before", "before", "", "after", "after", ""))
    print("  %-62s %4s | %9s %9s %7s | %9s %9s %7s" % ("ms per unit", "ms", "faithful", "nodelay", "ratio",
                                                      "faithful", "nodelay", "ratio"))
    for what, rtt, results in rows:
        m = {cell: statistics.median(results[cell]) for cell in CELLS}
        print("  %-62s %4d | %9.2f %9.2f %6.2fx | %9.2f %9.2f %6.2fx" % (
            what, rtt, m[("before", "faithful")], m[("before", "nodelay")],
            m[("before", "faithful")] / m[("before", "nodelay")], m[("after", "faithful")],
            m[("after", "nodelay")], m[("after", "faithful")] / m[("after", "nodelay")]))
    print("  aim: after, faithful <= 1.10x nodelay")
    print("  every run: " + "; ".join(
        "%s RTT %d %s" % (what.split(",")[0], rtt, " ".join(
            "%s/%s %s" % (c, mode, " ".join("%.1f" % x for x in results[(c, mode)])) for c, mode in CELLS))
        for what, rtt, results in rows))


if __name__ == "__main__":
    main()
