"""bench/pack: `vokt code upload` of a generated tree beside `zip -qr` and `zip -qr -1`.

The tree: 5,000 small files (64 B to 32 KiB, half text, half random bytes) in 50 folders, and
three files of 50 MB (text, random bytes, and the two in alternating blocks of 256 KiB). It is
generated once per BENCH_DIR, from a fixed seed.

Rows:
  whole command   vokt code upload (platform credentials, packing into TMPDIR on disk, the PUT of
                  the archive to the loopback fake) beside zip -qr and zip -qr -1 of the same tree
                  into a file on the same disk; wall, CPU, peak RSS, page faults, archive size
  packing alone   pack_driver (the packing of code upload, nothing else) on 1 worker and on one
                  per CPU of the run, beside the same zip -qr; builds without the driver have no
                  such rows. The archives of one build must be the same bytes on every worker count.
  PUT alone       from the credentials answer to the end of the PUT, as the fake saw it: vokt's
                  upload step beside `curl -T` of vokt's own archive after the same credentials
                  request, in one curl process
The archives are checked with `unzip -t` (vokt's as the fake received it).
Dirty pages are written back (sync) before every run, outside the timing, so that one run's
output does not slow the next.
Run by bench/pack/run.sh; see bench/lib/harness.py for the environment it reads.
"""

import os
import random
import shutil
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import harness  # noqa: E402

SMALL_FILES = int(os.environ.get("PACK_SMALL_FILES", "5000"))
BIG_MB = int(os.environ.get("PACK_BIG_MB", "50"))
WORDS = ("def class return import self value index data model train loss batch epoch for in if "
         "else while yield lambda print config path tensor grad optimizer step learning_rate "
         "weight bias layer dropout =  ( ) : , . [ ] 0 1 2 16 32 128 0.001 True False None").split()


def text(rng, n):
    out = []
    size = 0
    while size < n:
        indent = "    " * rng.randrange(4)
        line = indent + " ".join(rng.choice(WORDS) for _ in range(rng.randrange(3, 14))) + "\n"
        out.append(line)
        size += len(line)
    return "".join(out).encode()[:n]


def make_tree(root):
    marker = root + ".complete"
    want = f"{SMALL_FILES} {BIG_MB}\n"
    if os.path.exists(marker) and open(marker).read() == want:
        return
    shutil.rmtree(root, ignore_errors=True)
    if os.path.exists(marker):
        os.remove(marker)
    rng = random.Random(20261216)
    for i in range(SMALL_FILES):
        folder = os.path.join(root, "src", f"pkg{i % 50:02d}")
        os.makedirs(folder, exist_ok=True)
        size = int(2 ** rng.uniform(6, 15))
        if i % 2 == 0:
            name, data = f"module_{i:05d}.py", text(rng, size)
        else:
            name, data = f"blob_{i:05d}.bin", rng.randbytes(size)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    big = BIG_MB * 1000 * 1000
    os.makedirs(os.path.join(root, "data"), exist_ok=True)
    block = 256 * 1024
    sample = text(rng, 8 * 1024 * 1024)  # repeated: far beyond deflate's 32 KiB window
    with open(os.path.join(root, "data", "corpus.txt"), "wb") as f:
        done = 0
        while done < big:
            piece = sample[: min(len(sample), big - done)]
            f.write(piece)
            done += len(piece)
    with open(os.path.join(root, "data", "weights.bin"), "wb") as f:
        done = 0
        while done < big:
            n = min(8 * 1024 * 1024, big - done)
            f.write(rng.randbytes(n))
            done += n
    with open(os.path.join(root, "data", "mixed.dat"), "wb") as f:
        done = 0
        k = 0
        while done < big:
            n = min(block, big - done)
            f.write(sample[(k * block) % (len(sample) - block):][:n] if k % 2 == 0 else rng.randbytes(n))
            done += n
            k += 1
    with open(marker, "w") as f:
        f.write(want)


def unzip_test(path):
    r = subprocess.run(["unzip", "-tq", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       text=True)
    return "ok" if r.returncode == 0 else f"FAILED ({r.stdout.strip().splitlines()[-1:]})"


class PutTimes:
    """after() hooks that read, from the fake's log, the timing of the one PUT a run made."""

    def __init__(self, fake):
        self.fake = fake
        self.seen = len(fake.log_lines())

    def __call__(self, run):
        lines = self.fake.log_lines()
        new = [line for line in lines[self.seen:] if line.startswith("put ")]
        self.seen = len(lines)
        if len(new) != 1:
            sys.exit(f"expected one PUT in the fake's log, found {len(new)}")
        fields = dict(kv.split("=", 1) for kv in new[0].split()[1:])
        run["put"] = float(fields["since_credentials_ms"]) / 1000
        run["put_bytes"] = int(fields["bytes"])


def main():
    builds, runs, warmup, spawn = harness.begin("bench/pack", 5, 1)
    cpus = len(os.sched_getaffinity(0))
    with harness.WorkDir("vokt-bench-pack-") as work:
        tree = work.join("tree")
        make_tree(tree)
        total = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(tree) for f in fs)
        print(f"tree {tree}: {SMALL_FILES} small files and 3 of {BIG_MB} MB, {total / 1e6:.1f} MB")
        upload = ["code", "upload", "-f", tree, "-p", "vokt-serverless", "-q", "q1"]
        # One upload per build whose archive is kept and tested; not timed.
        archives = {}
        for b in builds:
            saved = work.join(f"vokt-{b.name}.zip")
            with harness.Fake(b, work.path, "check", "--code-key", harness.Sandbox.CODE_KEY,
                              "--save-put", saved) as fake:
                sb = harness.Sandbox(work.join(f"sandbox-check-{b.name}"), fake.hostport)
                r = subprocess.run([b.vokt, *upload], env=sb.env(), stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True)
                if r.returncode != 0:
                    sys.exit(f"vokt code upload failed: {r.stdout}")
            archives[b.name] = saved

        with harness.Fake(builds[0], work.path, "pack", "--code-key",
                          harness.Sandbox.CODE_KEY) as fake:
            sb = harness.Sandbox(work.join("sandbox"), fake.hostport)
            put_times = PutTimes(fake)
            cases = []
            for b in builds:
                cases.append(harness.Case(harness.label(b, "vokt code upload", builds),
                                          [b.vokt, *upload], env=sb.env(), before=os.sync,
                                          after=put_times))
            outputs = {}
            for name, argv in (("zip -qr", ["zip", "-qr"]), ("zip -qr -1", ["zip", "-qr", "-1"])):
                out = work.join(name.replace(" ", "_") + ".zip")
                outputs[name] = out
                def rm(p=out):
                    if os.path.exists(p):
                        os.remove(p)
                    os.sync()
                cases.append(harness.Case(name, [*argv, out, "."], cwd=tree, before=rm))
            drivers = []
            for b in builds:
                if not harness.has_tool(b, "pack_driver"):
                    continue
                for workers in sorted({1, cpus}):
                    out = work.join(f"pack-{b.name}-{workers}.zip")
                    outputs[f"pack_driver {b.name} {workers}"] = out
                    def rm(p=out):
                        if os.path.exists(p):
                            os.remove(p)
                        os.sync()
                    drivers.append(harness.Case(
                        harness.label(b, f"packing alone, {workers} worker{'s' * (workers > 1)}",
                                      builds),
                        [b.tool("pack_driver"), tree, out, str(workers)], before=rm))
            cases += drivers
            base = f"http://{fake.hostport}"
            curl = harness.Case(
                "curl -T (vokt's archive)",
                ["curl", "-q", "-s", "-S", "-o", "/dev/null",
                 f"{base}/api/v1/aijobs/cluster/ai/uploadCode?resourcePoolId=vokt-serverless"
                 "&queueID=q1",
                 "--next", "-s", "-S", "-o", "/dev/null", "-H", "Content-Type: application/zip",
                 "-T", archives[builds[0].name], f"{base}/code-bucket/vokt/tempfile/bench.zip"],
                env=sb.env(), before=os.sync, after=put_times)
            harness.measure(spawn, cases + [curl], runs, warmup, work.path)

            peer = next(c for c in cases if c.label == "zip -qr")
            vokt_cases = cases[:len(builds)]
            pairs = [(vokt_cases[1], vokt_cases[0])] if len(builds) > 1 else []
            harness.table("whole command: pack (and upload) of the tree; packing alone",
                          cases, peer, pairs)
            print("  archive size and unzip -t:")
            for b in builds:
                print(f"    vokt {b.name}: {os.path.getsize(archives[b.name]) / 1e6:.1f} MB, "
                      f"unzip -t {unzip_test(archives[b.name])}")
            for name, out in outputs.items():
                print(f"    {name}: {os.path.getsize(out) / 1e6:.1f} MB, "
                      f"unzip -t {unzip_test(out)}")
            # Within a build every archive must be the same bytes, whatever the number of
            # workers; two builds may compress alike or not (a change of the packing's format).
            firsts = {}
            for b in builds:
                ours = [archives[b.name]] + [out for name, out in outputs.items()
                                             if name.startswith(f"pack_driver {b.name} ")]
                with open(ours[0], "rb") as f:
                    firsts[b.name] = f.read()
                same = all(open(p, "rb").read() == firsts[b.name] for p in ours[1:])
                print(f"  the {len(ours)} archives of vokt {b.name} and its pack_driver are "
                      f"{'the same bytes' if same else 'NOT THE SAME BYTES'}")
            if len(builds) > 1:
                alike = firsts[builds[0].name] == firsts[builds[1].name]
                print(f"  the archives of A and B are {'the same bytes' if alike else 'different bytes'}")

            print("\nPUT alone: credentials answer to the end of the PUT, as the fake timed it")
            for c in vokt_cases + [curl]:
                put = statistics.median(r["put"] for r in c.runs)
                line = f"  {c.label:<28} {harness.fmt_time(put):>10}"
                if c is not curl:
                    line += f"   {harness.ratio(c, curl, 'put'):.2f}x curl -T"
                print(line)
            print(f"  curl -T as a whole process: wall {harness.fmt_time(harness.med(curl, 'wall'))}, "
                  f"peak RSS {harness.med(curl, 'rss'):.1f} MB")
    harness.machine_line("bench/pack end")


if __name__ == "__main__":
    main()
