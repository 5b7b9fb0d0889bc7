"""bench/follow: what an idle follow mode costs.

A loopback fake of the platform (in this process) answers the pod-log GETs of `vokt job logs -f`
with no lines. Each build's command runs IDLE seconds and is then interrupted; curl -s makes the
same GET every POLL seconds over the same span, one process per GET as a script would. The table
shows, for each, the GETs the fake saw, the context switches (voluntary and not, of the command
and its threads, from wait4), the CPU time, and, in runs of their own under `strace -f -c`, the
clock_nanosleep and futex calls; then the switches per GET. A wait that ticks shows as thousands
of sleeps and switches; one that waits once shows as a few per GET.

Run by bench/follow/run.sh; see bench/lib/harness.py for the environment.
"""

import http.server
import os
import signal
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import harness  # noqa: E402

IDLE = float(os.environ.get("IDLE", "30"))
POLL = float(os.environ.get("POLL", "5"))
LOGS = {"requestId": "r1", "result": {"jobId": "j1", "podName": "p1", "logs": []}}
PATH = "/api/v1/aijobs/j1/pods/p1/logs"


class Platform(harness.JsonHandler):
    gets = 0

    def do_GET(self):
        if self.path.startswith(PATH):
            Platform.gets += 1
        self.send_json(LOGS)


def wait_usage(proc):
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = status
    return usage


def counted(usage):
    return usage.ru_nvcsw + usage.ru_nivcsw, usage.ru_utime + usage.ru_stime


def strace_calls(path):
    calls = {"clock_nanosleep": 0, "futex": 0}
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and fields[-1] in calls and fields[3].isdigit():
                calls[fields[-1]] = int(fields[3])
    return calls


def follow_once(argv, env, scratch, traced):
    """One idle follow: (gets, switches, cpu, calls) over IDLE seconds, ended by SIGINT."""
    before = Platform.gets
    out = os.path.join(scratch, "strace.txt")
    cmd = (["strace", "-f", "-c", "-e", "trace=clock_nanosleep,futex", "-o", out] if traced
           else []) + argv
    proc = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    time.sleep(IDLE)
    target = proc.pid
    if traced:  # the traced command is strace's child
        with open(f"/proc/{proc.pid}/task/{proc.pid}/children") as f:
            target = int(f.read().split()[0])
    os.kill(target, signal.SIGINT)
    usage = wait_usage(proc)
    switches, cpu = counted(usage)
    return Platform.gets - before, switches, cpu, strace_calls(out) if traced else None


def curl_once(url, env, scratch, traced):
    """curl -s of url every POLL seconds for IDLE seconds, summed over its processes."""
    before = Platform.gets
    switches, cpu = 0, 0.0
    calls = {"clock_nanosleep": 0, "futex": 0}
    start = time.monotonic()
    n = 0
    while True:
        at = start + n * POLL
        if at - start >= IDLE:
            break
        time.sleep(max(0.0, at - time.monotonic()))
        out = os.path.join(scratch, "strace.txt")
        cmd = (["strace", "-f", "-c", "-e", "trace=clock_nanosleep,futex", "-o", out] if traced
               else []) + ["curl", "-q", "-s", "-S", "-o", "/dev/null", url]
        proc = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL)
        s, c = counted(wait_usage(proc))
        switches += s
        cpu += c
        if traced:
            for k, v in strace_calls(out).items():
                calls[k] += v
        n += 1
    return Platform.gets - before, switches, cpu, calls if traced else None


def main():
    builds = harness.builds()  # no bench_spawn: each run is timed by its own wait4
    runs = harness.env_int("RUNS", 1)
    harness.header("bench/follow", builds, runs, 0)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Platform)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    hostport = f"127.0.0.1:{server.server_address[1]}"
    url = (f"http://{hostport}{PATH}?resourcePoolId=vokt-serverless&namespace=default"
           "&queueID=q1")
    rows = []
    with harness.WorkDir("vokt-bench-follow-") as work:
        sb = harness.Sandbox(work.join("sandbox"), hostport)
        cases = [(harness.label(b, "vokt job logs -f", builds),
                  lambda traced, b=b: follow_once(
                      [b.vokt, "job", "logs", "j1", "--podname", "p1", "-f"], sb.env(),
                      work.path, traced)) for b in builds]
        cases.append((f"curl -s every {POLL:g} s", lambda traced: curl_once(
            url, sb.env(), work.path, traced)))
        for label, run in cases:
            plain = [run(False) for _ in range(runs)]
            traced = [run(True) for _ in range(runs)]
            rows.append((label, statistics.median(p[0] for p in plain),
                         statistics.median(p[1] for p in plain),
                         statistics.median(p[2] for p in plain),
                         statistics.median(t[3]["clock_nanosleep"] for t in traced),
                         statistics.median(t[3]["futex"] for t in traced)))
    print(f"\n{IDLE:g} s idle\n{'':<30}{'GETs':>6} {'switches':>9} {'cpu':>10}"
          f" {'nanosleep':>10} {'futex':>7} {'switches/GET':>13}")
    for label, gets, switches, cpu, sleeps, futex in rows:
        print(f"{label:<30}{gets:>6.0f} {switches:>9.0f} {harness.fmt_time(cpu):>10} "
              f"{sleeps:>10.0f} {futex:>7.0f} {switches / max(gets, 1):>13.1f}")
    server.shutdown()
    harness.machine_line("bench/follow end")


if __name__ == "__main__":
    main()
