// The cost of reading YAML over texts of every shape, against a plain job file of the same size:
// texts made to make libyaml run away (directives by the thousand, in the document read or in one
// after it; flow collections nested deep around many items) and the most of each that the parser
// still reads; texts dense in nodes (one-letter items, in one flow list or 32 flow levels deep,
// many keys in one mapping, many anchors); the same items in many large collections side by side
// (lists of 65,537 items, mappings of 65,537 keys) and in many small ones (of 1,000); a mapping
// of many keys aliased over and over in a list of records; and an alias bomb in a service
// document. Each text is written to a file and read as vokt reads it (a job file by parseJobFile,
// a service document by yamlOrJSONUnmarshal) at 1, 8 and 63.5 MiB (just under the 64 MiB a
// document file may have), each run in a child process of its own (this program again), whose
// real time for the read and whose peak resident memory (the text it made included) are what the
// table gives, with their ratios to the plain job file's at that size. A run taking more than a
// minute or more than 12 GB is stopped, and its row says so.
//
//   yaml_bench                 the table (the least time of three runs at 1 and 8 MiB, of one
//                              at 63.5 MiB; the peak of the run with the least time)
//   yaml_bench CASE KIB FILE   one run: writes the text to FILE, reads it, prints the seconds
//                              and whether the text was read
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cmd/job/jobfile.hpp"
#include "codec/yaml.hpp"
#include "services/vokt/inference/v2/records.hpp"
#include "util/fs.hpp"

namespace bench {
namespace {

// Lines made by `line(i)` after `head` up to `size` bytes, then `tail`.
std::string Fill(std::string head, size_t size, const std::function<std::string(size_t)>& line,
                 const std::string& tail = "") {
  std::string s = std::move(head);
  s.reserve(size + tail.size() + 256);
  for (size_t i = 0; s.size() + tail.size() < size; ++i) s += line(i);
  return s + tail;
}

std::string Num(size_t i) { return std::to_string(i); }

std::string Directive(size_t i) { return "%TAG !t" + Num(i) + "! tag:example.com,2026:\n"; }

std::string Directives(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += Directive(i);
  return s;
}

// A mapping of one key whose value is `depth` flow sequences, one in another, around the lines.
std::string Nested(size_t depth, size_t size, const std::function<std::string(size_t)>& line) {
  return Fill("l: " + std::string(depth, '[') + "\n", size, line, std::string(depth, ']') + "\n");
}

std::string Item(size_t i) { return "  item " + Num(i) + ",\n"; }
std::string Letters(size_t) { return "a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,\n"; }

// "{k0: 0, k1: 1, ...}", `keys` of them.
std::string FlowKeys(size_t keys) {
  std::string s = "{";
  for (size_t i = 0; i < keys; ++i) s += (i ? ", k" : "k") + Num(i) + ": " + Num(i);
  return s + "}";
}

// "- [a,a,...]" of `items` one-letter items, a line of a block list of them.
std::string LetterList(size_t items) {
  std::string s = "- [a";
  for (size_t i = 1; i < items; ++i) s += ",a";
  return s + "]\n";
}

// "- {k0: 0, k1: 1, ...}" of `keys` keys, a line of a block list of them.
std::string KeysList(size_t keys) { return "- " + FlowKeys(keys) + "\n"; }

// A block list of `line` over and over, in whole lines up to the size.
std::function<std::string(size_t)> Lines(std::string line) {
  return [line = std::move(line)](size_t size) {
    return Fill("l:\n", size - line.size(), [&](size_t) { return line; });
  };
}

enum class Road { kJob, kService };

struct Case {
  const char* name;
  std::function<std::string(size_t)> make;
  Road road = Road::kJob;
};

const Case kCases[] = {
    {"plain job file",
     [](size_t size) {
       return Fill(
           "name: big\njobFramework: pytorch\njobSpec:\n  image: i\n  envs:\n", size, [](size_t i) {
             return "    - name: ENV_" + Num(i) + "\n      value: \"value " + Num(i) + "\"\n";
           });
     }},
    {"directives (refused)", [](size_t size) { return Fill("", size, Directive, "--- a\n"); }},
    {"directives of a later document (refused)",
     [](size_t size) { return Fill("name: big\n...\n", size, Directive, "--- a\n"); }},
    {"64 directives, tagged items",
     [](size_t size) {
       return Fill(Directives(64) + "---\nl:\n", size,
                   [](size_t i) { return "- !t63!item value " + Num(i) + "\n"; });
     }},
    {"1999 flow levels around items (refused)",
     [](size_t size) { return Nested(1999, size, Item); }},
    {"32 flow levels around items", [](size_t size) { return Nested(32, size, Item); }},
    {"a block list of one-letter items",
     [](size_t size) { return Fill("l:\n", size, [](size_t) { return std::string("- a\n"); }); }},
    {"a flow list of one-letter items [a,a,...]",
     [](size_t size) { return Nested(1, size, Letters); }},
    {"32 flow levels around one-letter items",
     [](size_t size) { return Nested(32, size, Letters); }},
    {"many keys in one mapping",
     [](size_t size) {
       return Fill("m:\n", size, [](size_t i) { return "  k" + Num(i) + ": " + Num(i) + "\n"; });
     }},
    {"flow lists of 65,537 one-letter items, side by side", Lines(LetterList(65537))},
    {"flow lists of 1,000 one-letter items, side by side", Lines(LetterList(1000))},
    {"flow mappings of 65,537 keys, side by side", Lines(KeysList(65537))},
    {"flow mappings of 1,000 keys, side by side", Lines(KeysList(1000))},
    {"many anchors",
     [](size_t size) {
       return Fill("l:\n", size, [](size_t i) { return "- &a" + Num(i) + " x\n"; });
     }},
    {"a mapping of 1000 keys aliased in a list of records",
     [](size_t size) {
       return Fill(
           "m: &m " + FlowKeys(1000) + "\njobSpec:\n  envs: [\n", size,
           [](size_t) { return std::string("*m, *m, *m, *m, *m, *m, *m, *m,\n"); }, "]\n");
     }},
    {"an alias bomb in a service document",
     [](size_t size) {
       return Fill(
           "name: s\nx: &x [a, a, a, a, a, a, a, a, a, a]\ncontainers: [\n", size,
           [](size_t) { return std::string("*x, *x, *x, *x, *x, *x, *x, *x,\n"); }, "]\n");
     },
     Road::kService},
};

constexpr size_t kCaseCount = sizeof(kCases) / sizeof(kCases[0]);
constexpr unsigned kTimeLimit = 60;                // seconds of one run
constexpr rlim_t kMemoryLimit = rlim_t{12} << 30;  // bytes of address space

// One run in this process: the text to `path`, then read from there. The seconds of the read,
// and whether it was read.
std::pair<double, bool> RunOne(const Case& c, size_t kib, const std::string& path) {
  {
    const std::string text = c.make(kib << 10);
    if (!util::WriteFileAtomic(path, text, 0600)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::exit(2);
    }
  }
  const auto start = std::chrono::steady_clock::now();
  bool read = false;
  if (c.road == Road::kJob) {
    read = static_cast<bool>(vokt::cmd::job::parseJobFile(path));
  } else {
    auto data = util::ReadFile(path, util::kDocumentFileLimit);
    services::vokt::inference::v2::ServiceConf conf;
    read = data && codec::yamlOrJSONUnmarshal(*data, conf);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {took.count(), read};
}

struct Measure {
  double seconds = 0;
  long peak_kib = 0;
  bool read = false;
  const char* failed = nullptr;  // why the run gave no figure
};

// One run in a child of its own, bounded in time and memory.
Measure RunChild(const char* self, size_t index, size_t kib, const std::string& path) {
  int out[2];
  if (pipe(out) != 0) std::exit(2);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    const rlimit mem{kMemoryLimit, kMemoryLimit};
    setrlimit(RLIMIT_AS, &mem);
    alarm(kTimeLimit);
    const std::string c = std::to_string(index), m = std::to_string(kib);
    execl(self, self, c.c_str(), m.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string said;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
    said.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Measure m;
  m.peak_kib = usage.ru_maxrss;
  if (WIFSIGNALED(status)) {
    m.failed = WTERMSIG(status) == SIGALRM ? "over 60 s" : "killed (memory)";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || said.empty()) {
    m.failed = "failed (memory)";
  } else {
    m.seconds = std::stod(said);
    m.read = said.find("read") != std::string::npos;
  }
  return m;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  if (argc == 4) {
    const size_t index = std::stoul(argv[1]);
    if (index >= kCaseCount) return 2;
    const auto [seconds, read] = RunOne(kCases[index], std::stoul(argv[2]), argv[3]);
    std::printf("%.6f %s\n", seconds, read ? "read" : "refused");
    return 0;
  }
  const std::string path =
      (std::getenv("TMPDIR") != nullptr ? std::string(std::getenv("TMPDIR")) : "/tmp") +
      "/yaml_bench." + std::to_string(getpid()) + ".yaml";
  std::vector<std::vector<Measure>> table(kCaseCount);
  const size_t sizes[] = {1 << 10, 8 << 10, 127 << 9};  // KiB
  for (size_t i = 0; i < kCaseCount; ++i) {
    for (size_t kib : sizes) {
      std::optional<Measure> best;
      for (int run = 0; run < (kib > (8 << 10) ? 1 : 3); ++run) {
        const Measure m = RunChild(argv[0], i, kib, path);
        if (!best || m.failed != nullptr || (best->failed == nullptr && m.seconds < best->seconds))
          best = m;
        if (m.failed != nullptr) break;
      }
      table[i].push_back(*best);
      std::fprintf(stderr, "%s, %zu KiB: %s\n", kCases[i].name, kib,
                   best->failed != nullptr ? best->failed : "done");
    }
  }
  unlink(path.c_str());
  std::printf("\n%-52s %5s %10s %6s %9s %6s  %s\n", "text (a job file, or as marked)", "MiB", "ms",
              "×time", "peak MiB", "×mem", "outcome");
  for (size_t i = 0; i < kCaseCount; ++i) {
    for (size_t s = 0; s < 3; ++s) {
      const Measure& m = table[i][s];
      const Measure& plain = table[0][s];
      const std::string name =
          std::string(kCases[i].name) + (kCases[i].road == Road::kService ? " (service)" : "");
      const double mib = static_cast<double>(sizes[s]) / 1024;
      if (m.failed != nullptr) {
        std::printf("%-52s %5.1f %10s %6s %9.0f %6.2f  %s\n", name.c_str(), mib, m.failed, "",
                    m.peak_kib / 1024.0, static_cast<double>(m.peak_kib) / plain.peak_kib,
                    "stopped");
        continue;
      }
      std::printf("%-52s %5.1f %10.1f %6.2f %9.0f %6.2f  %s\n", name.c_str(), mib, m.seconds * 1e3,
                  m.seconds / plain.seconds, m.peak_kib / 1024.0,
                  static_cast<double>(m.peak_kib) / plain.peak_kib, m.read ? "read" : "refused");
    }
  }
}
