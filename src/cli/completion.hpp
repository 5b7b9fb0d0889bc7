// What a command tree tells a shell about completion: the candidates for a positional argument or
// a flag value, each with an optional description, and whether the shell may fall back to file
// names. The hidden request command and the shell scripts read these.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

class Command;

struct Candidate {
  std::string value;
  std::string description;  // shown beside the value by shells that can; may be empty

  Candidate() = default;
  // Implicit, so that a list of plain words can be written as {"bash", "zsh"}.
  Candidate(const char* v) : value(v) {}
  Candidate(std::string v, std::string d = {}) : value(std::move(v)), description(std::move(d)) {}
  bool operator==(const Candidate&) const = default;
};

enum class Directive {
  Default,     // the shell may complete file names when no candidate fits
  NoFileComp,  // never complete file names
};

struct Completion {
  std::vector<Candidate> candidates;
  Directive directive = Directive::Default;
};

struct CompletionRequest {
  const Command& command;                // the command whose argument or flag is completed
  const std::vector<std::string>& args;  // the positional arguments already complete
  std::string_view toComplete;           // the word being typed (may be empty)
};

// An argument completion (Command::ValidArgsFunction) or a flag value completion.
using CompletionFunc = std::function<Completion(const CompletionRequest&)>;

}  // namespace cli
