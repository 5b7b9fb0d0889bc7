"""bench/wait: what a request's wait for its answer costs.

A loopback fake of the platform (in this process) answers `GET /api/v1/aijobs/wait-N` with a job
after N milliseconds. `vokt job get wait-N` runs for each wait of WAITS (seconds), beside `curl -s`
of the same URL, and the table shows for each the median of the futex calls (counted by
`strace -f -c` in runs of their own, as tracing slows what it counts), the context switches
(voluntary and not, of the command and its threads) and the CPU time, and how many futex calls
and switches the wait adds to the run without one. A wait that costs nothing adds none.

Run by bench/wait/run.sh; see bench/lib/harness.py for the environment.
"""

import http.server
import os
import re
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import harness  # noqa: E402

WAITS = [float(s) for s in os.environ.get("WAITS", "0,1,3,6").split(",")]
JOB = {"requestId": "r1", "result": {
    "jobId": "", "name": "bench", "resourcePoolId": "vokt-serverless", "queue": "q1",
    "status": "Running", "priority": "high", "replicas": 1, "idleTask": False,
    "createdAt": "2026-12-01T10:00:00Z", "runningAt": "2026-12-01T10:01:00Z", "scheduledAt": "",
    "podList": None, "portConfigs": None}}


class Platform(harness.JsonHandler):
    def do_GET(self):
        m = re.match(r"/api/v1/aijobs/(wait-(\d+))", self.path)
        if m:
            time.sleep(int(m.group(2)) / 1000)
        self.send_json(dict(JOB, result=dict(JOB["result"], jobId=m.group(1) if m else "none")))


def futex_calls(argv, env, scratch):
    """The futex calls of one run of argv and every thread and child it made."""
    out = os.path.join(scratch, "strace.txt")
    subprocess.run(["strace", "-f", "-c", "-e", "trace=futex", "-o", out, *argv], env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    with open(out) as f:
        for line in f:
            fields = line.split()
            if fields and fields[-1] == "futex":
                return int(fields[3])
    return 0


def main():
    builds, runs, warmup, spawn = harness.begin("bench/wait", 3, 1)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Platform)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    hostport = f"127.0.0.1:{server.server_address[1]}"
    with harness.WorkDir("vokt-bench-wait-") as work:
        sb = harness.Sandbox(work.join("sandbox"), hostport)
        rows = []  # (wait, cases)
        for wait in WAITS:
            job = f"wait-{int(wait * 1000)}"
            cases = [harness.Case(harness.label(b, f"vokt job get, {wait:g} s", builds),
                                  [b.vokt, "job", "get", job], env=sb.env()) for b in builds]
            url = (f"http://{hostport}/api/v1/aijobs/{job}?resourcePoolId=vokt-serverless"
                   "&queueID=q1")
            cases.append(harness.Case(f"curl -s, {wait:g} s", ["curl", "-q", "-s", "-S", url],
                                      env=sb.env()))
            harness.measure(spawn, cases, runs, warmup, work.path)
            for c in cases:
                c.futex = statistics.median(futex_calls(c.argv, c.env, work.path)
                                            for _ in range(runs))
            rows.append((wait, cases))
        print(f"\n{'':<34}{'futex':>8} {'switches':>9} {'cpu':>10} {'wall':>10}"
              f" {'futex +':>8} {'switches +':>11}")
        for wait, cases in rows:
            for i, c in enumerate(cases):
                base = rows[0][1][i]
                print(f"{c.label:<34}{c.futex:>8.0f} {harness.med(c, 'switches'):>9.0f} "
                      f"{harness.fmt_time(harness.med(c, 'cpu')):>10} "
                      f"{harness.fmt_time(harness.med(c, 'wall')):>10} "
                      f"{c.futex - base.futex:>8.0f} "
                      f"{harness.med(c, 'switches') - harness.med(base, 'switches'):>11.0f}")
        print("  (futex +, switches +: more than the same command with the first wait)")
    server.shutdown()
    harness.machine_line("bench/wait end")


if __name__ == "__main__":
    main()
