"""bench/transfers: a 512 MiB object through the storage client beside curl doing the same requests.

Rows (10 part requests at once, 12 MiB parts, against the loopback fake):
  upload    transfer_driver upload (UploadSuperFile), transfer_driver parallel (ParallelUpload),
            beside one curl process making the same requests with --parallel --parallel-max 10:
            the initiation, `-T` of the 43 parts (cut beforehand into files of their own) and the
            completion (the fake answers them in any order, so curl need not wait between them)
  download  transfer_driver download (DownloadSuperFile) into a file, beside one curl process:
            the metadata request and --parallel --parallel-max 10 of the ranges into a file each;
            once into a folder on disk, once into /dev/shm (tmpfs). DownloadSuperFile syncs its
            file (and folder) before it ends, so curl's files and folder are synced too, inside
            its timing (bench_spawn -s). Outputs are removed and dirty pages written back (sync)
            between runs, outside the timing.
Both sides are one process each, so each pays one process start-up.
TRANSFERS=upload or TRANSFERS=download runs one of the two (default: both).
Run by bench/transfers/run.sh; see bench/lib/harness.py for the environment it reads.
"""

import glob
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import harness  # noqa: E402

MIB = 1024 * 1024
SIZE = int(os.environ.get("TRANSFER_MIB", "512")) * MIB
PART = 12 * MIB
PARALLEL = 10


def make_object(path):
    if os.path.exists(path) and os.path.getsize(path) == SIZE:
        return
    with open("/dev/urandom", "rb") as src, open(path + ".tmp", "wb") as dst:
        left = SIZE
        while left:
            chunk = src.read(min(left, 8 * MIB))
            dst.write(chunk)
            left -= len(chunk)
    os.replace(path + ".tmp", path)


def cut_parts(path, folder):
    os.makedirs(folder, exist_ok=True)
    parts = []
    with open(path, "rb") as src:
        n = 0
        while True:
            data = src.read(PART)
            if not data:
                break
            n += 1
            part = os.path.join(folder, f"part.{n:05d}")
            if not (os.path.exists(part) and os.path.getsize(part) == len(data)):
                with open(part, "wb") as f:
                    f.write(data)
            parts.append(part)
    return parts


def curl_upload(fake, parts, scratch):
    """One curl process: initiate, the parts, complete, up to PARALLEL requests at once."""
    base = f"http://{fake.hostport}/bkt/big.bin"
    record = ",".join(f'{{"partNumber":{i},"eTag":"etag-{i}"}}' for i in range(1, len(parts) + 1))
    complete = os.path.join(scratch, "complete.json")
    with open(complete, "w") as f:
        f.write('{"parts":[' + record + "]}")
    cmd = ["curl", "-q", "-s", "-S", "--parallel", "--parallel-max", str(PARALLEL),
           "-o", "/dev/null", "-X", "POST", f"{base}?uploads"]
    for i, p in enumerate(parts, 1):
        cmd += ["--next", "-s", "-S", "-o", "/dev/null", "-T", p,
                f"{base}?partNumber={i}&uploadId=bench-upload"]
    cmd += ["--next", "-s", "-S", "-o", "/dev/null", "-X", "POST", "--data-binary", f"@{complete}",
            "-H", "Content-Type: application/json", f"{base}?uploadId=bench-upload"]
    return cmd


def curl_download(fake, dest):
    """One curl process: the metadata request, then the ranges, up to PARALLEL at once."""
    base = f"http://{fake.hostport}/bkt/big.bin"
    cmd = ["curl", "-q", "-s", "-S", "--parallel", "--parallel-max", str(PARALLEL),
           "-o", "/dev/null", "-I", base]
    count = (SIZE + PART - 1) // PART
    for i in range(count):
        a = i * PART
        b = min(SIZE, a + PART) - 1
        cmd += ["--next", "-s", "-S", "-r", f"{a}-{b}", "-o", os.path.join(dest, f"range.{i:05d}"),
                base]
    return cmd


def clean(folder):
    def run():
        for f in glob.glob(os.path.join(folder, "*")):
            os.remove(f)
        os.sync()
    return run


def main():
    builds = harness.builds()
    runs = harness.env_int("RUNS", 5)
    warmup = harness.env_int("WARMUP", 1)
    harness.header("bench/transfers", builds, runs, warmup)
    a = builds[0]
    spawn = harness.spawn_tool(builds)
    with harness.WorkDir("vokt-bench-transfers-") as work:
        obj = work.join("object.bin")
        make_object(obj)
        parts = cut_parts(obj, work.join("parts"))
        print(f"object {SIZE // MIB} MiB of random bytes in {work.path}; {len(parts)} parts of "
              f"{PART // MIB} MiB; {PARALLEL} at once")
        with harness.Fake(a, work.path, "storage", "--object", obj) as fake:
            which = os.environ.get("TRANSFERS", "upload,download").split(",")
            # Upload.
            cases = []
            for b in builds:
                drv = b.tool("transfer_driver")
                cases.append(harness.Case(harness.label(b, "vokt UploadSuperFile", builds),
                                          [drv, "upload", fake.hostport, obj, str(PARALLEL), "12"]))
                cases.append(harness.Case(harness.label(b, "vokt ParallelUpload", builds),
                                          [drv, "parallel", fake.hostport, obj, str(PARALLEL), "12"]))
            peer = harness.Case("curl --parallel -T parts (one process)",
                                curl_upload(fake, parts, work.path))
            if "upload" in which:
                harness.measure(spawn, cases + [peer], runs, warmup, work.path)
                pairs = [(cases[2], cases[0]), (cases[3], cases[1])] if len(builds) > 1 else []
                harness.table(f"upload of {SIZE // MIB} MiB", cases + [peer], peer, pairs)

            # Download, to disk and to tmpfs.
            for name, root in (("disk", work.path), ("tmpfs", "/dev/shm")):
                if "download" not in which:
                    break
                base = os.path.join(root, f"vokt-bench-download-{os.getpid()}")
                vokt_dir = base + "-vokt"
                curl_dir = base + "-curl"
                os.makedirs(vokt_dir, exist_ok=True)
                os.makedirs(curl_dir, exist_ok=True)
                try:
                    cases = []
                    for b in builds:
                        cases.append(harness.Case(
                            harness.label(b, "vokt DownloadSuperFile", builds),
                            [b.tool("transfer_driver"), "download", fake.hostport,
                             os.path.join(vokt_dir, "big.bin"), str(PARALLEL), "12"],
                            before=clean(vokt_dir)))
                    peer = harness.Case("curl --parallel -r ranges, synced",
                                        curl_download(fake, curl_dir),
                                        before=clean(curl_dir), sync_dir=curl_dir)
                    harness.measure(spawn, cases + [peer], runs, warmup, work.path)
                    pairs = [(cases[1], cases[0])] if len(builds) > 1 else []
                    harness.table(f"download of {SIZE // MIB} MiB to {name} ({root})",
                                  cases + [peer], peer, pairs)
                    with open(os.path.join(vokt_dir, "big.bin"), "rb") as got, open(obj, "rb") as want:
                        same = True
                        while True:
                            x, y = got.read(8 * MIB), want.read(8 * MIB)
                            if x != y:
                                same = False
                                break
                            if not x:
                                break
                    print(f"  the last vokt download {'matches' if same else 'DIFFERS FROM'} the object")
                finally:
                    for d in (vokt_dir, curl_dir):
                        clean(d)()
                        os.rmdir(d)
    harness.machine_line("bench/transfers end")


if __name__ == "__main__":
    main()
