"""bench/list: `vokt job list` of canned pages beside curl of the same URL and jq reading the same
answer, and a pager of 100 turns.

The loopback fake answers a job list of any page size from memory (about 300 bytes a job,
1,000,000 jobs in all, so every page has a next one).

Rows:
  one page   vokt job list --size N (N = 10, 1,000, 10,000, 100,000, 400,000; standard input at
             its end, so the pager stops after the first page) beside `curl -s` of the URL vokt
             asks for, and `jq -r` printing the six fields the table shows of each job of the same
             answer, read from a file. Then the cost of a row: the CPU time of a page less that of
             the smallest page, over the rows between them (start-up left out), for vokt and jq,
             and how much a row costs at the largest page against the one before it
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

SIZES = [int(s) for s in os.environ.get("LIST_SIZES", "10,1000,10000,100000,400000").split(",")]
TURNS = 100
PAGER_SIZE = 1000
JOBS_TOTAL = 1000000
# The fields the table shows, as jq prints them: one line of tab-separated fields a job.
JQ_ROWS = ".result.jobs[] | [.name, .jobId, .jobFramework, .status, .idleTask, .createdAt] | @tsv"


def url(fake, size, page="1"):
    # The query as vokt builds it.
    return (f"http://{fake.hostport}/api/v1/aijobs?resourcePoolId=vokt-serverless&queue=q1"
            f"&queueID=q1&pageNo={page}&pageSize={size}&order=desc&orderBy=createdAt")


def per_row(pages):
    """The CPU time a row costs: a page's less the smallest page's, over the rows between them,
    so start-up is left out; then, for each command, a row at the largest page against a row at
    the page before it."""
    if len(pages) < 3:
        return
    base_size, base_cases, base_jq = pages[0]
    print(f"\ncost of a row (median CPU time less that of the {base_size}-job page, over the rows "
          "between them):")
    rows = [(c.label.split(": ")[0] + ": vokt" if ": " in c.label else "vokt", i)
            for i, c in enumerate(base_cases)] + [("jq", None)]
    for name, i in rows:
        base = base_jq if i is None else base_cases[i]
        costs = []
        for size, cases, jq in pages[1:]:
            c = jq if i is None else cases[i]
            costs.append((size, (harness.med(c, "cpu") - harness.med(base, "cpu")) / (size - base_size)))
        shown = ", ".join(f"{size}: {cost * 1e6:.2f} us" for size, cost in costs)
        (last_size, last), (prev_size, prev) = costs[-1], costs[-2]
        print(f"  {name:<8} {shown}; a row at {last_size} costs {last / prev:.2f}x a row at {prev_size}")


def main():
    builds, runs, warmup, spawn = harness.begin("bench/list", 11, 2)
    with harness.WorkDir("vokt-bench-list-") as work:
        with harness.Fake(builds[0], work.path, "platform", "--jobs-total", str(JOBS_TOTAL)) as fake:
            sb = harness.Sandbox(work.join("sandbox"), fake.hostport)
            pages = []  # (size, the vokt cases, the jq case)
            for size in SIZES:
                saved = work.join(f"answer-{size}.json")
                with urllib.request.urlopen(url(fake, size)) as r, open(saved, "wb") as f:
                    answer = f.write(r.read())
                cases = [harness.Case(harness.label(b, f"vokt job list --size {size}", builds),
                                      [b.vokt, "job", "list", "--size", str(size)], env=sb.env())
                         for b in builds]
                peer = harness.Case(f"curl -s (size {size})", ["curl", "-q", "-s", "-S", url(fake, size)],
                                    env=sb.env())
                jq = harness.Case(f"jq -r, the rows of the answer (size {size})",
                                  ["jq", "-r", JQ_ROWS, saved], env=sb.env())
                harness.measure(spawn, cases + [peer, jq], runs, warmup, work.path)
                pairs = [(cases[1], cases[0])] if len(builds) > 1 else []
                harness.table(f"one page of {size} jobs ({answer / 1e6:.2f} MB answer)",
                              cases + [peer, jq], peer, pairs)
                pages.append((size, cases, jq))
            per_row(pages)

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
