"""What the benchmark drivers share: building the programs, a private network, the console
emulation as a peer and its trees, running a program for its RESULT line and its resource use,
timing command lines, and the source pictures."""
import ctypes
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures")
PYTHON = "/usr/bin/python3"  # Debian's, which has pyftpdlib
CONVERT = "/usr/bin/convert"  # ImageMagick's; another convert may come first on PATH
CLONE_NEWNET = 0x40000000


def build_dir():
    """The build folder named on the command line (default build/), with the benchmark programs
    built: they are left out of a plain build."""
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    if not os.path.isfile(os.path.join(build, "CMakeCache.txt")):
        sys.exit("%s is no build folder: run `make build` first (or name the build folder)" % build)
    if not os.environ.get("BENCH_NO_BUILD"):
        done = subprocess.run(["cmake", "--build", build, "--target", "bench_tools", "-j2"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            sys.exit("building bench_tools failed:\n" + done.stdout[-4000:])
    return build


def private_network():
    """Moves this process and its children into a network namespace of their own, with only a
    loopback, so other processes' sockets (and their TIME_WAIT leftovers) don't share it. Needs
    root; BENCH_SHARED_NET=1 skips it. Returns how the network figures were taken."""
    if os.environ.get("BENCH_SHARED_NET"):
        return "shared loopback (BENCH_SHARED_NET set)"
    if os.geteuid() != 0:
        return "shared loopback (not root, so no private network namespace)"
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        return "shared loopback (unshare failed: %s)" % os.strerror(ctypes.get_errno())
    if subprocess.run(["ip", "link", "set", "dev", "lo", "up"]).returncode != 0:
        sys.exit("can't bring up the loopback of the private network namespace")
    return "private network namespace (unshare -n), loopback only"


def start(default_runs):
    """What every network driver starts with: the build folder (programs built), the network the
    figures are taken on, and BENCH_RUNS (default_runs when unset)."""
    build = build_dir()
    network = private_network()
    return build, network, int(os.environ.get("BENCH_RUNS", str(default_runs)))


def env_numbers(name, default):
    """A list of whole numbers from an environment variable such as BENCH_RTTS="0 1 5"."""
    return [int(n) for n in os.environ.get(name, default).split()]


def console_tree(path, preset, *options):
    """Lays out a console tree with the tests' console_tree.py."""
    subprocess.run([PYTHON, os.path.join(FIXTURES, "console_tree.py"), "--preset", preset, path, *options], check=True)


def qt_env(scratch):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_LOGGING_RULES="qt.qpa.*=false")
    env["XDG_RUNTIME_DIR"] = scratch  # Qt asks for one; offscreen needs nothing in it
    return env


class Peer:
    """console_ftpd.py over a console tree, optionally logging every command, with a round-trip time
    and with --nodelay (replies sent at once, unlike the console); stopped with SIGTERM."""

    def __init__(self, root, log=None, rtt_ms=0, http_dir=None, nodelay=False, mbps=0, max_clients=0):
        self.log = log
        cmd = [PYTHON, os.path.join(FIXTURES, "console_ftpd.py"), "--root", root, "--port", "0"]
        if log:
            cmd += ["--log", log]
        if rtt_ms:
            cmd += ["--rtt-ms", str(rtt_ms)]
        if mbps:
            cmd += ["--mbps", str(mbps)]
        if max_clients:
            cmd += ["--max-clients", str(max_clients)]
        if nodelay:
            cmd += ["--nodelay"]
        if http_dir:
            cmd += ["--http", http_dir]  # also serves the original avatars, and says where first
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if line.startswith("HTTP "):
            line = self.proc.stdout.readline()
        if not line.startswith("READY "):
            self.stop()
            sys.exit("console_ftpd.py did not start: %r" % line)
        self.port = line.split()[1]

    def commands(self):
        """The logged commands as (connection, command line)."""
        with open(self.log, encoding="utf-8", errors="surrogateescape") as f:
            return [tuple(line.rstrip("\n").split(" ", 1)) for line in f]

    def stop(self):
        self.proc.terminate()
        self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


def wait_rusage(proc):
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return usage


def run(cmd, env=None, cwd=None):
    """Runs a bench program: the values of its last RESULT line, plus its peak memory (maxrss_kib)
    and CPU time (cpu_ms) from rusage. Exits the driver if the program fails."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(cmd, env=env, cwd=cwd, stdout=out, stderr=err)
        usage = wait_rusage(proc)
        out.seek(0)
        text = out.read().decode(errors="replace")
        if proc.returncode != 0:
            err.seek(0)
            sys.exit("%s failed (%s):\n%s%s" % (os.path.basename(cmd[0]), proc.returncode, text[-4000:],
                                                 err.read().decode(errors="replace")[-4000:]))
    lines = [l for l in text.splitlines() if l.startswith("RESULT ")]
    if not lines:
        sys.exit("%s printed no RESULT line" % cmd[0])
    values = {k: float(v) for k, v in re.findall(r"(\w+)=([-0-9.]+)", lines[-1])}
    values["maxrss_kib"] = float(usage.ru_maxrss)
    values["cpu_ms"] = (usage.ru_utime + usage.ru_stime) * 1000
    return values


def interleaved(programs, runs, measure):
    """Runs each program once to warm the page cache and the peer, then `runs` rounds of all of them
    in turn; measure(program) gives one result. Returns the results by program."""
    results = {name: [] for name in programs}
    for name in programs:
        measure(programs[name])
    for _ in range(runs):
        for name in programs:
            results[name].append(measure(programs[name]))
    return results


def timed(commands):
    """Runs command lines in turn: {"ms": wall time of all, "peak": the largest peak of any one, KiB}."""
    peak = 0
    start = time.perf_counter()
    for cmd in commands:
        proc = subprocess.Popen(cmd)
        peak = max(peak, wait_rusage(proc).ru_maxrss)
        if proc.returncode != 0:
            sys.exit("%s failed" % " ".join(cmd))
    return {"ms": (time.perf_counter() - start) * 1000, "peak": peak}


def med(results, key):
    return statistics.median(r[key] for r in results)


def load_note():
    """The machine's load when the figures were taken, for the report."""
    with open("/proc/loadavg") as f:
        one, five, fifteen = f.read().split()[:3]
    return "load average %s %s %s on %d cores" % (one, five, fifteen, os.cpu_count())


def picture(build, size, seed):
    """A seeded plasma with noise of that size ("2048x2048"), so PNG and DXT1 have photo-like work;
    made once and kept in BUILD/bench/pictures."""
    store = os.path.join(build, "bench", "pictures")
    os.makedirs(store, exist_ok=True)
    path = os.path.join(store, "plasma_%s_%d.png" % (size, seed))
    if not os.path.exists(path):
        partial = path + ".part.png"
        subprocess.run([CONVERT, "-size", size, "-seed", str(seed), "plasma:fractal", "-attenuate", "0.3", "+noise",
                        "Gaussian", "PNG24:" + partial], check=True)
        os.rename(partial, path)
    return path


RECONNECT_MBPS = 50


class Reconnect:
    """The set-up of the second-connect drivers (reconnect.py, editorfill.py): BENCH_RUNS, BENCH_TITLES
    (default "300"), BENCH_CHANGED (default 10) and BENCH_RTT (default 5 ms) read once, three seeded
    512x512 photo-like icons, and a console of N titles each showing the first of them."""

    def __init__(self, default_runs=3):
        self.build, self.network, self.runs = start(default_runs)
        self.counts = env_numbers("BENCH_TITLES", "300")
        self.changed = int(os.environ.get("BENCH_CHANGED", "10"))
        self.rtt_ms = int(os.environ.get("BENCH_RTT", "5"))
        self.mbps = RECONNECT_MBPS
        self.icons = [picture(self.build, "512x512", seed) for seed in (21, 22, 23)]

    def console(self, scratch, n):
        """A console tree of n titles with the first icon; its title folders, sorted."""
        import shutil
        root = os.path.join(scratch, "titles%d" % n)
        console_tree(root, "many", "--titles", str(n))
        appmeta = os.path.join(root, "user", "appmeta")
        folders = sorted(os.path.join(appmeta, d) for d in os.listdir(appmeta))
        for folder in folders:
            shutil.copy(self.icons[0], os.path.join(folder, "icon0.png"))
        return root, folders

    def change(self, folders, round_no):
        """Gives BENCH_CHANGED titles a new icon (two pictures in turn from round to round); the
        bytes that now differ."""
        import shutil
        picture_path = self.icons[1 + round_no % 2]
        for folder in folders[:self.changed]:
            shutil.copy(picture_path, os.path.join(folder, "icon0.png"))
        return os.path.getsize(picture_path) * self.changed

    def peer(self, root, log=None):
        return Peer(root, log=log, rtt_ms=self.rtt_ms, mbps=self.mbps)

    def link_seconds(self, nbytes):
        """How long nbytes take over the emulated link."""
        return nbytes * 8 / (self.mbps * 1e6)

    def heading(self, what):
        return "%s at %d ms round trip and %d Mbit/s, median of %d runs; %s; %s" % (
            what, self.rtt_ms, self.mbps, self.runs, self.network, load_note())
# The Wi-Fi-like link the parallel drivers measure on: one link shared by every connection.
WIFI_RTT_MS = 5
WIFI_MBPS = 50


def tree_bytes(root, name=None):
    """The bytes of every file below root, or of the files called `name` only."""
    total = 0
    for folder, _, files in os.walk(root):
        total += sum(os.path.getsize(os.path.join(folder, f)) for f in files if name is None or f == name)
    return total


def photo_titles(build, root, titles):
    """A "many" console tree of `titles` titles at root whose every icon is a 512x512 photo-like PNG,
    the only icon file each title holds."""
    console_tree(root, "many", "--titles", str(titles))
    icon = picture(build, "512x512", 21)
    for folder, _, files in os.walk(root):
        if "icon0.png" in files:
            shutil.copy(icon, os.path.join(folder, "icon0.png"))


def connections_env(scratch, k):
    """The programs' environment with K connections at once (ORVELLE_BENCH_CONNECTIONS)."""
    return dict(qt_env(scratch), ORVELLE_BENCH_CONNECTIONS=str(k))


def wifi_runs(build, program, args, env, runs, root, http_dir=None, prepare=None):
    """`runs` runs of BUILD/bench/PROGRAM PORT ARGS... against a fresh emulation of the tree at root
    on the Wi-Fi-like link; prepare(), when given, lays the tree out again before each run. The
    RESULT values of each run."""
    results = []
    for _ in range(runs):
        if prepare:
            prepare()
        with Peer(root, rtt_ms=WIFI_RTT_MS, mbps=WIFI_MBPS, http_dir=http_dir) as peer:
            results.append(run([os.path.join(build, "bench", program), peer.port] + [str(a) for a in args], env))
    return results
