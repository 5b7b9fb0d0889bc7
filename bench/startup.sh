#!/usr/bin/env bash
# Start-up cost of vokt: wall time, CPU, peak resident memory and page faults of `vokt --version`
# and `vokt help`, beside /bin/true and a statically linked C++ hello (the floor of a C++
# program's start-up; bench target hello_static). Interleaved runs, medians, ratios against the
# hello from the same run. Page faults as the kernel accounts them for the child (the figure
# /usr/bin/time -v prints), and, where `perf stat` works, perf's page-faults count as well.
#   bench/startup.sh                                  this checkout's build/bench
#   BUILD=/old/build BUILD_B=build/bench bench/startup.sh   an old build beside a new one
#   BENCH_CPUS=0,1 bench/startup.sh                   pinned to two CPUs
# RUNS (300), WARMUP (10): see bench/lib/harness.py. Needs the bench target bench_spawn.
set -euo pipefail
if [[ -n "${BENCH_CPUS:-}" && -z "${BENCH_PINNED:-}" ]]; then
  BENCH_PINNED=1 exec taskset -c "$BENCH_CPUS" "$0" "$@"
fi
exec python3 - "$(dirname "$0")/lib" <<'PY'
import os, subprocess, sys, tempfile

sys.path.insert(0, sys.argv[1])
import harness

builds = harness.builds()
runs = harness.env_int("RUNS", 300)
warmup = harness.env_int("WARMUP", 10)
harness.header("bench/startup", builds, runs, warmup)
a = builds[0]
with tempfile.TemporaryDirectory(prefix="vokt-bench-startup-") as home:
    env = {"HOME": home, "PATH": "/usr/bin:/bin"}
    true = harness.Case("/bin/true", ["/bin/true"], env=env)
    hello = harness.Case("static C++ hello", [a.tool("hello_static")], env=env)
    cases = [true, hello]
    per_build = []
    for b in builds:
        version = harness.Case(harness.label(b, "vokt --version", builds), [b.vokt, "--version"], env=env)
        help_ = harness.Case(harness.label(b, "vokt help", builds), [b.vokt, "help"], env=env)
        per_build.append((version, help_))
        cases += [version, help_]
    harness.measure(a.tool("bench_spawn"), cases, runs, warmup, home)
    pairs = []
    if len(per_build) > 1:
        pairs = [(per_build[1][0], per_build[0][0]), (per_build[1][1], per_build[0][1])]
    harness.table("start-up", cases, hello, pairs)

    perf = subprocess.run(["perf", "stat", "-x,", "-e", "page-faults", "/bin/true"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True) \
        if os.path.exists("/usr/bin/perf") else None
    if perf and perf.returncode == 0 and "page-faults" in perf.stderr:
        print("  perf stat -e page-faults (mean of 50 runs):")
        for c in cases:
            r = subprocess.run(["perf", "stat", "-x,", "-r", "50", "-e", "page-faults", *c.argv],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)
            line = next((l for l in r.stderr.splitlines() if "page-faults" in l), "")
            print(f"    {c.label:<28} {line.split(',')[0] if line else '?':>8}")
    else:
        print("  (perf stat -e page-faults is not available here)")
harness.machine_line("bench/startup end")
PY
