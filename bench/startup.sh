#!/usr/bin/env bash
# Start-up cost of vokt: median wall time and peak resident memory of `vokt --version` and
# `vokt help` over many runs, beside /bin/true. Run after ./build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${VOKT:-build/release/vokt}")
sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
HOME=$sandbox RUNS=${RUNS:-300} /usr/bin/python3 - "$bin" <<'PY'
import os, statistics, subprocess, sys, time

vokt = sys.argv[1]
runs = int(os.environ["RUNS"])
env = {"HOME": os.environ["HOME"], "PATH": "/usr/bin:/bin"}

def measure(label, argv):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        times.append(time.perf_counter() - start)
    # The peak of the program itself: a fork of this interpreter would count its pages too.
    timed = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, env=env, text=True)
    peak = int(timed.stderr.strip().splitlines()[-1])
    print(f"{label:<16} median {statistics.median(times) * 1000:6.2f} ms   peak RSS {peak / 1024:5.1f} MB")

measure("/bin/true", ["/bin/true"])
measure("vokt --version", [vokt, "--version"])
measure("vokt help", [vokt, "help"])
PY
