"""What the benchmark drivers share: building the programs, a private network, the console
emulation as a peer, running a program for its RESULT line and its resource use."""
import ctypes
import os
import re
import statistics
import subprocess
import sys
import tempfile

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


def qt_env(scratch):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_LOGGING_RULES="qt.qpa.*=false")
    env["XDG_RUNTIME_DIR"] = scratch  # Qt asks for one; offscreen needs nothing in it
    return env


class Peer:
    """console_ftpd.py over a console tree, optionally logging every command and with a round-trip
    time; stopped with SIGTERM."""

    def __init__(self, root, log=None, rtt_ms=0, http_dir=None):
        self.log = log
        cmd = [PYTHON, os.path.join(FIXTURES, "console_ftpd.py"), "--root", root, "--port", "0"]
        if log:
            cmd += ["--log", log]
        if rtt_ms:
            cmd += ["--rtt-ms", str(rtt_ms)]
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


def med(results, key):
    return statistics.median(r[key] for r in results)


def load_note():
    """The machine's load when the figures were taken, for the report."""
    with open("/proc/loadavg") as f:
        one, five, fifteen = f.read().split()[:3]
    return "load average %s %s %s on %d cores" % (one, five, fifteen, os.cpu_count())


def make_picture(path, size, seed):
    """Seeded plasma with noise, so PNG and DXT1 have photo-like work."""
    subprocess.run([CONVERT, "-size", size, "-seed", str(seed), "plasma:fractal", "-attenuate", "0.3", "+noise",
                    "Gaussian", "PNG24:" + path], check=True)
