"""bench/list: `vokt job list` of canned pages beside curl of the same URL, and a pager of 100 turns.

The loopback fake answers a job list of any page size from memory (about 300 bytes a job, 100,000
jobs in all, so every page has a next one).

Rows:
  one page   vokt job list --size N (N = 10, 1,000, 10,000; standard input at its end, so the
             pager stops after the first page) beside `curl -s` of the URL vokt asks for
  pager      vokt job list --size 1000 with 99 answers "n" and a "q" (100 pages fetched and
             printed in one process) beside one curl fetching the same 100 URLs over one
             connection; the figure per turn is the difference to the one-page run over 99,
             so start-up is left out on both sides
Output goes to /dev/null. Run by bench/list/run.sh; see bench/lib/harness.py for the environment.
"""

import os
import statistics
import sys
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import harness  # noqa: E402

SIZES = [int(s) for s in os.environ.get("LIST_SIZES", "10,1000,10000").split(",")]
TURNS = 100
PAGER_SIZE = 1000


def url(fake, size, page="1"):
    # The query as vokt builds it.
    return (f"http://{fake.hostport}/api/v1/aijobs?resourcePoolId=vokt-serverless&queue=q1"
            f"&queueID=q1&pageNo={page}&pageSize={size}&order=desc&orderBy=createdAt")


def main():
    builds = harness.builds()
    runs = harness.env_int("RUNS", 11)
    warmup = harness.env_int("WARMUP", 2)
    harness.header("bench/list", builds, runs, warmup)
    spawn = builds[0].tool("bench_spawn")
    with harness.WorkDir("vokt-bench-list-") as work:
        with harness.Fake(builds[0], work.path, "platform", "--jobs-total", "100000") as fake:
            sb = harness.Sandbox(work.join("sandbox"), fake.hostport)
            for size in SIZES:
                cases = [harness.Case(harness.label(b, f"vokt job list --size {size}", builds),
                                      [b.vokt, "job", "list", "--size", str(size)], env=sb.env())
                         for b in builds]
                peer = harness.Case(f"curl -s (size {size})", ["curl", "-q", "-s", "-S", url(fake, size)],
                                    env=sb.env())
                harness.measure(spawn, cases + [peer], runs, warmup, work.path)
                pairs = [(cases[1], cases[0])] if len(builds) > 1 else []
                with urllib.request.urlopen(url(fake, size)) as r:
                    answer = len(r.read())
                harness.table(f"one page of {size} jobs ({answer / 1e6:.2f} MB answer)",
                              cases + [peer], peer, pairs)

            answers = work.join("answers.txt")
            with open(answers, "w") as f:
                f.write("n\n" * (TURNS - 1) + "q\n")
            cases = [harness.Case(harness.label(b, f"vokt pager, {TURNS} turns", builds),
                                  [b.vokt, "job", "list", "--size", str(PAGER_SIZE)], env=sb.env(),
                                  stdin=answers)
                     for b in builds]
            peer = harness.Case(f"curl, {TURNS} URLs in one process",
                                ["curl", "-q", "-s", "-S", url(fake, PAGER_SIZE, f"[1-{TURNS}]")],
                                env=sb.env())
            # The one-page rows run again beside the pager, so the differences come from one run.
            one = [harness.Case(harness.label(b, f"vokt job list --size {PAGER_SIZE}", builds),
                                [b.vokt, "job", "list", "--size", str(PAGER_SIZE)], env=sb.env())
                   for b in builds]
            peer_one = harness.Case("curl -s, one URL", ["curl", "-q", "-s", "-S", url(fake, PAGER_SIZE)],
                                    env=sb.env())
            harness.measure(spawn, cases + one + [peer, peer_one], runs, warmup, work.path)
            pairs = [(cases[1], cases[0])] if len(builds) > 1 else []
            harness.table(f"pager: {TURNS} turns of a {PAGER_SIZE}-job page", cases + one + [peer, peer_one],
                          peer, pairs)

            def per_turn(many, few):
                return [(a["wall"] - b["wall"]) / (TURNS - 1) for a, b in zip(many.runs, few.runs)]

            curl_turn = statistics.median(per_turn(peer, peer_one))
            print(f"  per turn: the {TURNS}-turn run less the one-page run, over {TURNS - 1} "
                  f"(start-up left out), and the {TURNS}-turn run over {TURNS}:")
            print(f"    {peer.label}: {curl_turn * 1000:.2f} ms; "
                  f"{harness.med(peer, 'wall') / TURNS * 1000:.2f} ms")
            turn_a = None
            for c, o in zip(cases, one):
                turn = statistics.median(per_turn(c, o))
                line = (f"    {c.label}: {turn * 1000:.2f} ms ({turn / curl_turn:.0f}x curl's); "
                        f"{harness.med(c, 'wall') / TURNS * 1000:.2f} ms "
                        f"({harness.ratio(c, peer, 'wall'):.1f}x curl's)")
                if turn_a is not None:
                    line += f"; {turn / turn_a:.2f}x A per turn"
                turn_a = turn_a or turn
                print(line)
    harness.machine_line("bench/list end")


if __name__ == "__main__":
    main()
