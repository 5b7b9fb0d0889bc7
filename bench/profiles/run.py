"""bench/profiles: the start-up clean-up of the profile list beside a plain C clean-up.

Every run of vokt reads the profile list (~/.vokt/config_manager.yaml), drops entries whose file
is gone and later entries of a path listed before, makes the entries absolute and writes the list
back when that changed it. The benchmark makes N profile files (empty: only their existence counts)
and two lists of N entries:

  to clean       short relative entries ("p/123") as `config` writes them from a working
                 directory, one in ten a second spelling ("./p/45") of a file listed before, one in
                 twenty a file that is gone; restored before every run (untimed), so each run
                 cleans it and writes it back
  clean already  the list as vokt leaves it (absolute entries): read and checked, not written

Rows per list: `vokt --version` run in the working directory of the entries, and the peer,
bench_list_clean (bench/profiles/list_clean.c): a C program that reads the same file, makes the
entries absolute, keeps the first entry of each existing path with a hash set and one stat per
path, and writes the list back (a temporary file, synced, renamed, the directory synced) when it
changed; its result is checked against vokt's once per size. A `vokt --version` with an empty list
is the floor of start-up. Run by bench/profiles/run.sh; see bench/lib/harness.py for the
environment.

A build that reads the list with a limit of 1 MiB (older ones) drops a larger list at start
without a word, so its rows of a list past 1 MiB measure a start without a list.
"""

import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import harness  # noqa: E402

SIZES = [int(s) for s in os.environ.get("PROFILE_SIZES", "10000,20000,45000").split(",")]


def dirty_list(n):
    """n entries: files 0, 1, 2, ... in order, a repeat of an earlier file in another spelling
    after every ninth, a file that is gone after every nineteenth."""
    lines, files, i = [], 0, 0
    while len(lines) < n:
        lines.append(f"p/{files}")
        files += 1
        i += 1
        if i % 9 == 0 and len(lines) < n:
            lines.append(f"./p/{(i * 7919) % files}")
        if i % 19 == 0 and len(lines) < n:
            lines.append(f"gone/{files}")
    text = "currentConfigPath: p/0\nconfigList:\n" + "".join(f"    - {e}\n" for e in lines)
    return text, files


def main():
    builds, runs, warmup, spawn = harness.begin("bench/profiles", 11, 2)
    peer_tool = builds[0].tool("bench_list_clean")
    with harness.WorkDir("vokt-bench-profiles-") as work:
        sb = harness.Sandbox(work.join("sandbox"), f"127.0.0.1:{harness.closed_port()}")
        lists = os.path.join(sb.home, ".vokt", "config_manager.yaml")
        entries = work.join("entries")  # the working directory of every run
        os.makedirs(os.path.join(entries, "p"), exist_ok=True)
        made = 0

        def restore(text):
            def write():
                with open(lists, "w") as f:
                    f.write(text)
            return write

        def run_once(argv, text):
            restore(text)()
            out = harness.run_once(spawn, harness.Case("check", argv, env=sb.env(), cwd=entries),
                                   work.join("stderr.txt"))
            assert out["status"] == 0
            with open(lists) as f:
                return f.read()

        empty = "currentConfigPath: \"\"\nconfigList: []\n"
        floor = [harness.Case(harness.label(b, "vokt --version, empty list", builds),
                              [b.vokt, "--version"], env=sb.env(), cwd=entries,
                              before=restore(empty)) for b in builds]
        for size in SIZES:
            dirty, files = dirty_list(size)
            for k in range(made, files):
                open(os.path.join(entries, "p", str(k)), "w").close()
            made = max(made, files)
            # Files made for a larger size earlier are not listed, so they change nothing.
            clean = run_once([builds[-1].vokt, "--version"], dirty)
            peer_clean = run_once([peer_tool, lists], dirty)
            if clean != peer_clean:
                sys.exit(f"the peer's list differs from vokt's at {size} entries")
            kept = clean.count("\n    - ")
            for title, text in ((f"{size} entries to clean ({len(dirty) / 1e6:.2f} MB, "
                                 f"{kept} kept, {len(clean) / 1e6:.2f} MB written)", dirty),
                                (f"{kept} entries, clean already "
                                 f"({len(clean) / 1e6:.2f} MB)", clean)):
                cases = [harness.Case(harness.label(b, "vokt --version", builds),
                                      [b.vokt, "--version"], env=sb.env(), cwd=entries,
                                      before=restore(text)) for b in builds]
                peer = harness.Case("C clean-up (bench_list_clean)", [peer_tool, lists],
                                    env=sb.env(), cwd=entries, before=restore(text))
                harness.measure(spawn, cases + floor + [peer], runs, warmup, work.path)
                pairs = [(cases[1], cases[0])] if len(builds) > 1 else []
                harness.table(title, cases + floor + [peer], peer, pairs)
                for f in floor:
                    f.runs.clear()
        shutil.rmtree(entries, ignore_errors=True)
    harness.machine_line("bench/profiles end")


if __name__ == "__main__":
    main()
