#!/usr/bin/python3
"""Caching benchmark: the main window's whole connect (discovery, caching every title, the icon
editor opening) against a minimal C++ client that sends the same FTP dialogue on plain sockets,
both against one console emulation process on loopback, interleaved in the same run.

    bench/caching.py [BUILD]          BENCH_RUNS (default 5) runs of each, BENCH_TITLES="50 500"

Before the timed runs, each program connects once to a peer that logs what it receives, and the
two dialogues must be identical command for command and connection for connection.

Every title costs four TCP connections and so four sockets in TIME_WAIT for a minute. Thousands
of those make the kernel's port search (the emulation's PASV listener, the client's connect)
slow for both programs alike, so before each run this waits until few are left."""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures")
PYTHON = "/usr/bin/python3"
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


class Peer:
    """console_ftpd.py over a console tree; stopped with SIGTERM."""

    def __init__(self, root, log=None):
        cmd = [PYTHON, os.path.join(FIXTURES, "console_ftpd.py"), "--root", root, "--port", "0"]
        if log:
            cmd += ["--log", log]
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("READY "):
            self.stop()
            sys.exit("console_ftpd.py did not start: %r" % line)
        self.port = line.split()[1]

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def run(cmd, env):
    """Runs a bench program: its RESULT values, plus its peak memory from rusage as maxrss_kib."""
    with tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=err)
        out = proc.stdout.read().decode(errors="replace")
        proc.stdout.close()
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            err.seek(0)
            sys.exit("%s failed (%s):\n%s%s" % (os.path.basename(cmd[0]), proc.returncode, out,
                                                 err.read().decode(errors="replace")))
    lines = [l for l in out.splitlines() if l.startswith("RESULT ")]
    if not lines:
        sys.exit("%s printed no RESULT line" % cmd[0])
    values = {k: float(v) for k, v in re.findall(r"(\w+)=([-0-9.]+)", lines[-1])}
    values["maxrss_kib"] = float(usage.ru_maxrss)
    values["cpu_ms"] = (usage.ru_utime + usage.ru_stime) * 1000
    return values


def dialogue(log):
    """The logged commands grouped per control connection, in connection order."""
    by_conn = {}
    with open(log, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            conn, _, command = line.rstrip("\n").partition(" ")
            by_conn.setdefault(int(conn), []).append(command)
    return [by_conn[c] for c in sorted(by_conn)]


def check_dialogues(progs, root, titles, env, scratch):
    seen = {}
    for name, cmd in progs.items():
        log = os.path.join(scratch, name + ".log")
        peer = Peer(root, log)
        try:
            run(cmd(peer.port, titles), env)
        finally:
            peer.stop()
        seen[name] = dialogue(log)
    if seen["orvelle"] != seen["minimal"]:
        sys.exit("the minimal client's dialogue differs from Orvelle's; the comparison would not be fair")
    return len(seen["orvelle"]), sum(len(c) for c in seen["orvelle"])


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(os.environ.get("BENCH_RUNS", "5"))
    counts = [int(n) for n in os.environ.get("BENCH_TITLES", "50 500").split()]
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_LOGGING_RULES="qt.qpa.*=false")
    progs = {
        "minimal": lambda port, n: [os.path.join(build, "bench", "bench_cache_minimal"), port, str(n)],
        "orvelle": lambda port, n: [os.path.join(build, "bench", "bench_cache_orvelle"), port, str(n)],
    }
    rows = []
    with tempfile.TemporaryDirectory(prefix="bench_caching.") as scratch:
        env["XDG_RUNTIME_DIR"] = scratch  # Qt asks for one; offscreen needs nothing in it
        for n in counts:
            root = os.path.join(scratch, "tree%d" % n)
            subprocess.run([PYTHON, os.path.join(FIXTURES, "console_tree.py"), "--preset", "many", root,
                            "--titles", str(n)], check=True)
            if n == counts[0]:
                conns, commands = check_dialogues(progs, root, n, env, scratch)
                print("dialogue check at %d titles: both sent the same %d commands on %d control connections"
                      % (n, commands, conns))
            peer = Peer(root)
            results = {name: [] for name in progs}
            try:
                for name, cmd in progs.items():  # warm the page cache and the peer once
                    wait_for_free_ports()
                    run(cmd(peer.port, n), env)
                for _ in range(runs):
                    for name, cmd in progs.items():
                        wait_for_free_ports()
                        results[name].append(run(cmd(peer.port, n), env))
            finally:
                peer.stop()
            rows.append((n, results))

    def med(results, key):
        return statistics.median(r[key] for r in results)

    print("caching N titles from the console emulation on loopback, median of %d runs each (pauses excluded):"
          % runs)
    print("  %5s | %8s %8s %6s | %8s %8s | %9s %8s %8s %8s | %8s %9s" % (
        "", "orvelle", "minimal", "", "orvelle", "minimal", "orvelle:", "", "bar", "", "orvelle", "peak"))
    print("  %5s | %8s %8s %6s | %8s %8s | %9s %8s %8s %8s | %8s %9s" % (
        "N", "ms/title", "ms/title", "ratio", "CPU ms", "CPU ms", "discovery", "caching", "repaints", "editor",
        "peak MiB", "-idle MiB"))
    for n, r in rows:
        o, m = r["orvelle"], r["minimal"]
        ot, mt = med(o, "elapsed_ms"), med(m, "elapsed_ms")
        above = statistics.median((x["painted_peak_kib"] - x["idle_rss_kib"]) / 1024 for x in o)
        print("  %5d | %8.2f %8.2f %5.2fx | %8.0f %8.0f | %9.1f %8.1f %8.1f %8.1f | %8.1f %9.1f" % (
            n, ot / n, mt / n, ot / mt, med(o, "cpu_ms"), med(m, "cpu_ms"), med(o, "discovery_ms"),
            med(o, "caching_ms"), med(o, "animation_ms"), med(o, "editor_ms"), med(o, "painted_peak_kib") / 1024,
            above))
    print("  aim: ratio <= 1.20x; peak - idle flat in N and <= 10 MiB at N=500")
    print("  (CPU: the whole process, user + system; caching includes the bar repaints; the editor's time is")
    print("  building it, its first paint comes after the timed call but is in the peak)")
    if len(rows) > 1:
        (n0, r0), (n1, r1) = rows[0], rows[-1]
        per = {name: (med(r1[name], "cpu_ms") - med(r0[name], "cpu_ms")) / (n1 - n0) for name in progs}
        print("  client CPU per extra title (N=%d vs N=%d): orvelle %.2f ms, minimal %.2f ms"
              % (n0, n1, per["orvelle"], per["minimal"]))
    print("  memory above idle (median MiB): after caching / editor built / editor painted")
    for n, r in rows:
        o = r["orvelle"]
        parts = [statistics.median((x[k] - x["idle_rss_kib"]) / 1024 for x in o)
                 for k in ("cached_peak_kib", "peak_rss_kib", "painted_peak_kib")]
        print("  %5d   %6.1f / %6.1f / %6.1f" % ((n,) + tuple(parts)))
    print("  every run, ms: " + "; ".join(
        "N=%d orvelle %s minimal %s" % (n, " ".join("%.0f" % x["elapsed_ms"] for x in r["orvelle"]),
                                        " ".join("%.0f" % x["elapsed_ms"] for x in r["minimal"]))
        for n, r in rows))


if __name__ == "__main__":
    main()
