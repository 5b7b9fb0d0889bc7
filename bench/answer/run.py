"""bench/answer: `vokt curl` of large answers read whole, by Content-Length and chunked.

The loopback fake serves an answer of any size from memory: lines of 63 letters (text/plain), or
with ANSWER_BODY=json one JSON text of letters, whole by its length or in chunks of 1 MiB.

Rows, for each size (64, 128 and 256 MiB by default):
  by length   vokt curl of the answer with a Content-Length
  chunked     vokt curl of the same answer in chunks, its length unknown until it ends
  peer        curl -s of the URL with a Content-Length, written to /dev/null
Then the answer one byte beyond the bound of a whole read (256 MiB), which vokt refuses (status 2)
by its length at once, and chunked once a byte beyond the bound has come: what the refusal cost.
The figure to read is the peak RSS; wall and CPU time are shown beside it. Output goes to
/dev/null. Run by bench/answer/run.sh; see bench/lib/harness.py for the environment.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import harness  # noqa: E402

MIB = 1 << 20
SIZES = [int(s) for s in os.environ.get("ANSWER_SIZES_MIB", "64,128,256").split(",")]
BODY = os.environ.get("ANSWER_BODY", "text")
BOUND = 256 * MIB


def url(fake, size, framing):
    return f"http://{fake.hostport}/api/v1/answer?size={size}&framing={framing}&body={BODY}"


def main():
    builds, runs, warmup, spawn = harness.begin("bench/answer", 3, 1)
    with harness.WorkDir("vokt-bench-answer-") as work:
        with harness.Fake(builds[0], work.path, "platform") as fake:
            sb = harness.Sandbox(work.join("sandbox"), fake.hostport)
            rows = [(f"{mib} MiB", mib * MIB, 0) for mib in SIZES]
            rows.append(("256 MiB and a byte (refused)", BOUND + 1, 2))
            for title, size, status in rows:
                cases = []
                for framing in ("length", "chunked"):
                    text = "by length" if framing == "length" else "chunked"
                    cases += [harness.Case(harness.label(b, f"vokt curl, {text}", builds),
                                           [b.vokt, "curl", url(fake, size, framing)], env=sb.env(),
                                           status=status)
                              for b in builds]
                peer = harness.Case("curl -s, by length",
                                    ["curl", "-q", "-s", "-S", "-o", "/dev/null",
                                     url(fake, size, "length")], env=sb.env())
                harness.measure(spawn, cases + [peer], runs, warmup, work.path)
                pairs = ([(cases[1], cases[0]), (cases[3], cases[2])] if len(builds) > 1 else [])
                harness.table(f"{title} answer ({BODY} body)", cases + [peer], peer, pairs)
    harness.machine_line("bench/answer end")


if __name__ == "__main__":
    main()
