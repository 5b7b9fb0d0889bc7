"""Whole-process measuring for the benchmarks in bench/: interleaved runs, medians, ratios.

Every run of a command goes through the build's bench_spawn, which forks, executes and reaps it
and reports what the kernel accounted for the child: wall time, user and system CPU, peak resident
size and page faults (the figures /usr/bin/time -v prints). The commands of one comparison run in
turn, A B C A B C ... with the order reversed every other round, and each row's ratio against its
peer is the median of the per-round ratios, so a drift of the machine's speed during the run
touches both sides of a ratio alike.

Builds come from the environment, so the same script can put an old build beside a new one:
  BUILD    a build tree holding bench/bench_spawn, bench/bench_fake and the drivers
           (default: build/bench of this checkout)
  VOKT     the vokt binary (default: $BUILD/vokt)
  BUILD_B, VOKT_B
           a second build; when either is set, its rows are measured in the same runs and the
           table gains a column of B against A
  RUNS, WARMUP
           counted runs of every command and runs not counted first (defaults per benchmark)
  BENCH_DIR
           where the generated data and outputs go (default: a new directory under /var/tmp,
           removed at the end; a given one is kept, and so is the data generated in it)
  BENCH_CPUS
           the CPUs the whole benchmark (fakes and peers included) runs on, as taskset takes them
           ("5-7", "0,2"); by default the last three the process may use; "none" leaves the
           benchmark unpinned. Every table shows CPU time (user + system) beside wall time.
"""

import http.server
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))


def _path(value):
    return os.path.realpath(value) if value else ""


class Build:
    """A vokt binary and the build tree of the drivers that go with it."""

    def __init__(self, name, build, vokt):
        self.name = name
        self.build = build
        self.vokt = vokt

    def tool(self, name):
        path = os.path.join(self.build, "bench", name)
        if not os.access(path, os.X_OK):
            sys.exit(f"missing {path}: build it with `cmake --build {self.build} --target {name}`")
        return path


def builds():
    """Build A, and build B when BUILD_B or VOKT_B is set."""
    build_a = _path(os.environ.get("BUILD") or os.path.join(ROOT, "build", "bench"))
    vokt_a = _path(os.environ.get("VOKT") or os.path.join(build_a, "vokt"))
    out = [Build("A", build_a, vokt_a)]
    if os.environ.get("BUILD_B") or os.environ.get("VOKT_B"):
        build_b = _path(os.environ.get("BUILD_B") or build_a)
        vokt_b = _path(os.environ.get("VOKT_B") or os.path.join(build_b, "vokt"))
        out.append(Build("B", build_b, vokt_b))
    for b in out:
        if not os.access(b.vokt, os.X_OK):
            sys.exit(f"missing vokt binary {b.vokt}")
    return out


def spawn_tool(all_builds):
    """The bench_spawn of this checkout's build/bench when there is one (an old build's may lack
    options the scripts use), else build A's."""
    own = os.path.join(ROOT, "build", "bench", "bench", "bench_spawn")
    return own if os.access(own, os.X_OK) else all_builds[0].tool("bench_spawn")


def has_tool(build, name):
    return os.access(os.path.join(build.build, "bench", name), os.X_OK)


def label(build, text, all_builds):
    """The row label of a build's command: prefixed with A or B only in an A/B run."""
    return f"{build.name}: {text}" if len(all_builds) > 1 else text


def env_int(name, default):
    return int(os.environ.get(name, default))


class WorkDir:
    """BENCH_DIR, or a temporary directory removed at the end."""

    def __init__(self, prefix):
        given = os.environ.get("BENCH_DIR")
        self.keep = bool(given)
        self.path = os.path.realpath(given) if given else tempfile.mkdtemp(prefix=prefix, dir="/var/tmp")
        os.makedirs(self.path, exist_ok=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if not self.keep:
            shutil.rmtree(self.path, ignore_errors=True)

    def join(self, *parts):
        return os.path.join(self.path, *parts)


def closed_port():
    """A loopback port on which nothing listens (taken from the kernel, then released)."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Fake:
    """The loopback fake of the services, for the length of a with-block."""

    def __init__(self, build, workdir, name, *args):
        self.port_file = os.path.join(workdir, f"{name}.port")
        self.log = os.path.join(workdir, f"{name}.log")
        for f in (self.port_file, self.log):
            if os.path.exists(f):
                os.remove(f)
        self.argv = [build.tool("bench_fake"), "--port-file", self.port_file, "--log", self.log,
                     *args]
        self.proc = None
        self.port = 0

    def __enter__(self):
        self.proc = subprocess.Popen(self.argv, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.port_file):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                sys.exit("the loopback fake did not start")
            time.sleep(0.01)
        with open(self.port_file) as f:
            self.port = int(f.read())
        return self

    def __exit__(self, *exc):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=10)

    @property
    def hostport(self):
        return f"127.0.0.1:{self.port}"

    def log_lines(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return f.read().splitlines()


class JsonHandler(http.server.BaseHTTPRequestHandler):
    """A quiet HTTP/1.1 handler of a fake written in Python, which answers with JSON."""

    protocol_version = "HTTP/1.1"

    def send_json(self, value, status=200):
        body = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Sandbox:
    """A home with a profile and a settings file that point every endpoint at one fake."""

    REGIONS = ["cn-beijing", "cn-guangzhou", "cn-suzhou", "cn-baoding", "cn-wuhan", "cn-yangquan",
               "cn-bj", "cn-gz", "cn-su", "cn-bd", "cn-fwh", "cn-yq", "cn-bjtest", "cn-bjtest1",
               "cn-bjtest2", "cn-bjtest3", "cn-bjtest4"]
    CODE_KEY = "000102030405060708090a0b0c0d0e0f"

    def __init__(self, root, hostport):
        self.root = root
        self.home = os.path.join(root, "home")
        self.tmp = os.path.join(root, "tmp")
        os.makedirs(os.path.join(self.home, ".vokt"), exist_ok=True)
        os.makedirs(self.tmp, exist_ok=True)
        with open(os.path.join(self.home, ".vokt", "config"), "w") as f:
            f.write("region: cn-bjtest\ncredentials:\n    accesskey: BENCHAK\n"
                    "    secretkey: bench-secret\ndefaultpool: vokt-serverless\ndefaultqueue: q1\n")
        os.chmod(os.path.join(self.home, ".vokt", "config"), 0o600)
        lines = ["regionEndpoints:"] + [f'  {r}: "{hostport}"' for r in self.REGIONS]
        for key in ("platformGlobalEndpoint", "platformBeijingEndpoint", "identityEndpoint",
                    "kvqDefaultEndpoint", "shareLinkEndpoint", "consoleBaseUrl", "docsUrl"):
            lines.append(f'{key}: "http://{hostport}"')
        # The background release check must find nothing to talk to.
        lines.append(f'releaseStoreBase: "http://127.0.0.1:{closed_port()}/cli/release"')
        lines.append(f'codeUploadKey: "{self.CODE_KEY}"')
        self.settings = os.path.join(root, "settings.yaml")
        with open(self.settings, "w") as f:
            f.write("\n".join(lines) + "\n")

    def env(self):
        return {"HOME": self.home, "VOKT_SETTINGS": self.settings, "TMPDIR": self.tmp,
                "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}


class Case:
    """One command of a comparison. before() runs, untimed, ahead of every run of it; after(run)
    may add figures of its own to a run's dictionary (read from a fake's log, say). With sync_dir,
    the files the command left in that folder are synced once it ends, inside its timing. status
    is the exit status the command is expected to end with."""

    def __init__(self, label, argv, env=None, cwd=None, stdin=None, stdout=None, before=None,
                 after=None, sync_dir=None, status=0):
        self.label = label
        self.argv = argv
        self.env = env
        self.cwd = cwd
        self.stdin = stdin
        self.stdout = stdout
        self.before = before
        self.after = after
        self.sync_dir = sync_dir
        self.status = status
        self.runs = []


def run_once(spawn, case, err_path):
    if case.before:
        case.before()
    argv = [spawn, "-i", case.stdin or "/dev/null", "-o", case.stdout or "/dev/null",
            "-e", err_path, *(["-s", case.sync_dir] if case.sync_dir else []), "--", *case.argv]
    env = case.env if case.env is not None else {"PATH": "/usr/bin:/bin", "HOME": "/nonexistent"}
    out = subprocess.run(argv, env=env, cwd=case.cwd, stdout=subprocess.PIPE, text=True,
                         check=True).stdout
    fields = dict(kv.split("=", 1) for kv in out.split())
    result = {
        "wall": int(fields["wall_ns"]) / 1e9,
        "user": int(fields["user_us"]) / 1e6,
        "sys": int(fields["sys_us"]) / 1e6,
        "rss": int(fields["maxrss_kb"]) / 1024,
        "faults": int(fields["minflt"]) + int(fields["majflt"]),
        "status": int(fields["status"]),
    }
    result["cpu"] = result["user"] + result["sys"]
    # Context switches, voluntary and not, where the launcher reports them.
    result["switches"] = int(fields.get("nvcsw", 0)) + int(fields.get("nivcsw", 0))
    if result["status"] != case.status:
        with open(err_path, errors="replace") as f:
            err = f.read()
        sys.exit(f"`{' '.join(case.argv)}` ended with status {result['status']}:\n{err}")
    if case.after:
        case.after(result)
    return result


def measure(spawn, cases, runs, warmup, scratch):
    """Interleaved runs of cases; each case's figures end up in case.runs."""
    err_path = os.path.join(scratch, "stderr.txt")
    for r in range(warmup + runs):
        order = cases if r % 2 == 0 else list(reversed(cases))
        for c in order:
            got = run_once(spawn, c, err_path)
            if r >= warmup:
                c.runs.append(got)


def med(case, key):
    return statistics.median(run[key] for run in case.runs)


def ratio(case, peer, key):
    """The median of the per-round ratios case/peer."""
    return statistics.median(a[key] / b[key] for a, b in zip(case.runs, peer.runs) if b[key] > 0)


def fmt_time(seconds):
    if seconds >= 10:
        return f"{seconds:.1f} s"
    if seconds >= 1:
        return f"{seconds:.2f} s"
    ms = seconds * 1000
    return f"{ms:.0f} ms" if ms >= 100 else f"{ms:.1f} ms" if ms >= 10 else f"{ms:.2f} ms"


def table(title, cases, peer, pairs=()):
    """Prints medians of every case, its ratios against peer and, for each (b, a) of pairs, the
    ratio of b against a."""
    print(f"\n{title}")
    width = max(len(c.label) for c in cases) + 2
    head = (f"{'':<{width}}{'wall':>10} {'min-max':>19} {'cpu':>10} {'peak RSS':>10} "
            f"{'faults':>8} {'switches':>9} {'wall/peer':>10} {'cpu/peer':>9}")
    print(head)
    for c in cases:
        walls = [r["wall"] for r in c.runs]
        span = f"{fmt_time(min(walls))}-{fmt_time(max(walls))}"
        line = (f"{c.label:<{width}}{fmt_time(med(c, 'wall')):>10} {span:>19} "
                f"{fmt_time(med(c, 'cpu')):>10} {med(c, 'rss'):>7.1f} MB {med(c, 'faults'):>8.0f} "
                f"{med(c, 'switches'):>9.0f} ")
        if c is peer:
            line += f"{'(peer)':>10}"
        else:
            line += f"{ratio(c, peer, 'wall'):>9.2f}x {ratio(c, peer, 'cpu'):>8.2f}x"
        print(line)
    for b, a in pairs:
        print(f"  {b.label} against {a.label}: wall {ratio(b, a, 'wall'):.2f}x, "
              f"cpu {ratio(b, a, 'cpu'):.2f}x, peak RSS {med(b, 'rss') / med(a, 'rss'):.2f}x")


def parse_cpus(text):
    cpus = set()
    for part in text.split(","):
        if "-" in part:
            lo, hi = part.split("-")
            cpus.update(range(int(lo), int(hi) + 1))
        elif part.strip():
            cpus.add(int(part))
    return cpus


def pin():
    """Pins this process, and so everything it starts, to BENCH_CPUS or the default set."""
    given = os.environ.get("BENCH_CPUS", "").strip()
    if given == "none":
        return
    allowed = sorted(os.sched_getaffinity(0))
    cpus = parse_cpus(given) if given else set(allowed[-3:])
    os.sched_setaffinity(0, cpus)


def machine_line(what):
    load = os.getloadavg()
    cpus = sorted(os.sched_getaffinity(0))
    shown = ",".join(map(str, cpus)) if len(cpus) < os.cpu_count() else f"all {len(cpus)}"
    print(f"{what}: load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}; CPUs {shown}; "
          f"{time.strftime('%Y-%m-%d %H:%M:%S')}")


def begin(name, runs_default, warmup_default):
    """The builds, RUNS and WARMUP (with the benchmark's defaults) and the launcher, once the
    header is printed."""
    all_builds = builds()
    runs = env_int("RUNS", runs_default)
    warmup = env_int("WARMUP", warmup_default)
    header(name, all_builds, runs, warmup)
    return all_builds, runs, warmup, spawn_tool(all_builds)


def header(name, all_builds, runs, warmup):
    pin()
    machine_line(f"{name} start")
    for b in all_builds:
        print(f"build {b.name}: {b.vokt} (drivers in {b.build}/bench)")
    print(f"{runs} counted runs of every command after {warmup} not counted, interleaved; "
          "medians; ratios are medians of the per-round ratios")
