#!/usr/bin/env bash
# Start-up cost of vokt: median wall time and peak resident memory of `vokt --version` and
# `vokt help` over many runs, beside /bin/true. Run after ./build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${VOKT:-build/release/vokt}")
sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
HOME=$sandbox RUNS=${RUNS:-300} /usr/bin/python3 - "$bin" <<'PY'
import os, resource, statistics, subprocess, sys, time

vokt = sys.argv[1]
runs = int(os.environ["RUNS"])
env = {"HOME": os.environ["HOME"], "PATH": "/usr/bin:/bin"}

def measure(label, argv):
    times, peak = [], 0
    for _ in range(runs):
        start = time.perf_counter()
        p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        _, _, usage = os.wait4(p.pid, 0)
        times.append(time.perf_counter() - start)
        peak = max(peak, usage.ru_maxrss)
    print(f"{label:<16} median {statistics.median(times) * 1000:6.2f} ms   peak RSS {peak / 1024:5.1f} MB")

measure("/bin/true", ["/bin/true"])
measure("vokt --version", [vokt, "--version"])
measure("vokt help", [vokt, "help"])
PY
