"""bench/batch: `vokt job create -f` of many job files beside one curl process making the same POSTs.

The loopback fake creates every job at once, so what is measured is the client's own work per job:
reading and converting the file, signing, the request and its answer, the line printed.

Rows, for each batch size N (10, 100 and 1,000 files):
  vokt job create -f j0000.yaml,...   N job files of a few fields each
  curl -K, N POSTs                     one curl process sending the body vokt sent, to the URL vokt
                                       asks for, N times over one connection (curl's config file
                                       names the N URLs; every POST carries the same body)
Then the CPU per job of both: each run's CPU over N, and the cost of one more job (the largest
batch less the smallest, over the difference in files: start-up left out on both sides).
BATCH_FILES chooses how the files are written: plain (the default; block style, ASCII), comment
(the same with a comment line in Chinese) or flow (the envs and labels as flow collections).
Run by bench/batch/run.sh; see bench/lib/harness.py for the environment.
"""

import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import harness  # noqa: E402

SIZES = [int(s) for s in os.environ.get("BATCH_SIZES", "10,100,1000").split(",")]
JOB = """name: {name}
jobFramework: pytorch
priority: normal
jobSpec:
  command: python train.py --lr 0.01
  image: registry.example/train:1.0
  replicas: 2
  envs:
    - name: EPOCHS
      value: "10"
  resources:
    - name: gpu
      quantity: 8
labels:
  - key: team
    value: vision
"""
FILES = {
    "plain": JOB,
    "comment": "# 训练任务：视觉组\n" + JOB,
    "flow": JOB.replace("""  envs:
    - name: EPOCHS
      value: "10"
""", """  envs: [{{name: EPOCHS, value: "10"}}]
""").replace("""labels:
  - key: team
    value: vision
""", """labels: [{{key: team, value: vision}}]
"""),
}


def create_url(fake):
    # The query as vokt builds it for the sandbox's profile (pool vokt-serverless, queue q1).
    return f"http://{fake.hostport}/api/v1/aijobs?resourcePoolId=vokt-serverless&queueID=q1"


def main():
    builds = harness.builds()
    runs = harness.env_int("RUNS", 7)
    warmup = harness.env_int("WARMUP", 1)
    kind = os.environ.get("BATCH_FILES", "plain")
    if kind not in FILES:
        sys.exit(f"BATCH_FILES: one of {', '.join(FILES)}")
    harness.header(f"bench/batch ({kind} files)", builds, runs, warmup)
    spawn = harness.spawn_tool(builds)
    with harness.WorkDir("vokt-bench-batch-") as work:
        saved = work.join("create-body.json")
        with harness.Fake(builds[0], work.path, "platform", "--save-create", saved) as fake:
            sb = harness.Sandbox(work.join("sandbox"), fake.hostport)
            jobs = work.join("jobs")
            os.makedirs(jobs, exist_ok=True)
            names = [f"j{i:04}.yaml" for i in range(max(SIZES))]
            for n in names:
                with open(os.path.join(jobs, n), "w") as f:
                    f.write(FILES[kind].format(name=n[:-5]))
            # One create first: its body is what curl sends.
            harness.run_once(spawn, harness.Case("first", [builds[0].vokt, "job", "create", "-f",
                                                           names[0]], env=sb.env(), cwd=jobs),
                             work.join("stderr.txt"))
            if not os.path.exists(saved):
                sys.exit("the fake kept no create body")

            per_job = {}  # label -> [(size, cpu medians)]
            for size in SIZES:
                listing = ",".join(names[:size])
                cases = [harness.Case(harness.label(b, f"vokt job create -f, {size} files", builds),
                                      [b.vokt, "job", "create", "-f", listing], env=sb.env(),
                                      cwd=jobs)
                         for b in builds]
                config = work.join(f"curl-{size}.cfg")
                with open(config, "w") as f:
                    f.write('header = "Content-Type: application/json"\n')
                    f.write(f'data-binary = "@{saved}"\n')
                    for _ in range(size):
                        f.write(f'url = "{create_url(fake)}"\n')
                peer = harness.Case(f"curl -K, {size} POSTs", ["curl", "-q", "-s", "-S", "-K", config],
                                    env=sb.env())
                harness.measure(spawn, cases + [peer], runs, warmup, work.path)
                pairs = [(cases[1], cases[0])] if len(builds) > 1 else []
                harness.table(f"a batch of {size} job files", cases + [peer], peer, pairs)
                for c in cases + [peer]:
                    key = c.label.rsplit(",", 1)[0]
                    per_job.setdefault(key, []).append((size, c))

            small, large = min(SIZES), max(SIZES)
            print(f"\n  CPU per job: each run's CPU over its files (N = {', '.join(map(str, SIZES))}), "
                  f"and one more job ({large} files less {small}, over {large - small}):")
            marginal = {}
            for key, rows in per_job.items():
                each = ", ".join(f"{harness.med(c, 'cpu') / size * 1000:.3f}" for size, c in rows)
                by_size = dict(rows)
                if large > small:
                    diffs = [(a["cpu"] - b["cpu"]) / (large - small)
                             for a, b in zip(by_size[large].runs, by_size[small].runs)]
                    marginal[key] = statistics.median(diffs)
                    each += f" ms; one more job {marginal[key] * 1000:.3f}"
                print(f"    {key}: {each} ms")
            curl_key = next(k for k in per_job if k.startswith("curl"))
            for key, m in marginal.items():
                if key != curl_key and marginal.get(curl_key, 0) > 0:
                    print(f"    {key}: {m / marginal[curl_key]:.1f}x curl's per job")
    harness.machine_line("bench/batch end")


if __name__ == "__main__":
    main()
