// The YAML parser's cost over texts made to make libyaml run away, against a plain text of the
// same size: directives by the thousand (in the document read, or in one after it), flow
// collections nested deep around many items, and the most of each that the parser still reads.
// Each text is parsed into the node tree (codec::yaml::tree::Parse) at 1, 8 and 64 MiB; the table
// at the end gives each time (the least of three runs) and its ratio to the plain text's at that
// size: a job file, or for items of one letter a block list of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "codec/yaml_document.hpp"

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

struct Case {
  const char* name;
  std::function<std::string(size_t)> make;
  bool read;            // the parser reads it (or refuses it)
  const char* against;  // the plain text of the same size it is measured against
};

const char* const kPlain = "plain job file";
// A text of tiny items costs more per byte than a job file, nested or not: its flow forms are
// measured against its block form.
const char* const kPlainDense = "plain list of one-letter items";

const Case kCases[] = {
    {kPlain,
     [](size_t size) {
       return Fill(
           "name: big\njobFramework: pytorch\njobSpec:\n  image: i\n  envs:\n", size, [](size_t i) {
             return "    - name: ENV_" + Num(i) + "\n      value: \"value " + Num(i) + "\"\n";
           });
     },
     true, kPlain},
    {"directives (refused)", [](size_t size) { return Fill("", size, Directive, "--- a\n"); },
     false, kPlain},
    {"directives of a later document (refused)",
     [](size_t size) { return Fill("name: big\n...\n", size, Directive, "--- a\n"); }, false,
     kPlain},
    {"64 directives, tagged items (read)",
     [](size_t size) {
       return Fill(Directives(64) + "---\n", size,
                   [](size_t i) { return "- !t63!item value " + Num(i) + "\n"; });
     },
     true, kPlain},
    {"1999 flow levels around items (refused)",
     [](size_t size) { return Nested(1999, size, Item); }, false, kPlain},
    {"32 flow levels around items (read)", [](size_t size) { return Nested(32, size, Item); }, true,
     kPlain},
    {kPlainDense,
     [](size_t size) { return Fill("l:\n", size, [](size_t) { return std::string("- a\n"); }); },
     true, kPlainDense},
    {"a flow list of one-letter items (read)", [](size_t size) { return Nested(1, size, Letters); },
     true, kPlainDense},
    {"32 flow levels around one-letter items (read)",
     [](size_t size) { return Nested(32, size, Letters); }, true, kPlainDense},
};

// Real time per case and size, in seconds, as the runs report it.
std::map<std::pair<std::string, size_t>, double> g_times;

void Parse(benchmark::State& state, const Case* c) {
  const size_t size = static_cast<size_t>(state.range(0)) << 20;
  const std::string text = c->make(size);
  for (auto _ : state) {
    codec::yaml::tree::Document doc;
    auto st = codec::yaml::tree::Parse(text, doc);
    if (static_cast<bool>(st) != c->read) {
      state.SkipWithError(st ? "read" : st.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(doc.root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations == 0 || r.aggregate_name != "min") continue;
      const std::string& name = r.run_name.function_name;
      g_times[{name.substr(name.find('/') + 1), std::stoul(r.run_name.args)}] =
          r.real_accumulated_time / static_cast<double>(r.iterations);
    }
  }
};

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark((std::string("YamlParse/") + c.name).c_str(), Parse, &c)
        ->Arg(1)
        ->Arg(8)
        ->Arg(64)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v) {
          return *std::min_element(v.begin(), v.end());
        });
  }
  benchmark::Initialize(&argc, argv);
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-46s %5s %10s %8s  %s\n", "text", "MiB", "ms (min)", "ratio", "against");
  for (const Case& c : kCases) {
    for (size_t size : {1, 8, 64}) {
      auto it = g_times.find({c.name, size});
      auto plain = g_times.find({c.against, size});
      if (it == g_times.end() || plain == g_times.end()) continue;
      std::printf("%-46s %5zu %10.1f %8.2f  %s\n", c.name, size, it->second * 1e3,
                  it->second / plain->second, c.against);
    }
  }
  benchmark::Shutdown();
}
