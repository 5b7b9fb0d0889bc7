// Shell completion at run time. The scripts a shell loads are thin: on every Tab they run the
// program's hidden request command with the words typed so far and read back its answer, so the
// tree itself (subcommands, flags, argument lists, completion functions) decides what is offered.
//
// The request protocol: `<program> __complete <word>...` where the words are those after the
// program name up to the cursor, the last one being the word under the cursor (empty when the
// cursor stands after a blank). The answer on standard output is one candidate per line, the value
// and, when there is one, a tab and a one-line description; then a last line ":<n>" with the
// directive number (0: the shell may fall back to file names, 1: it must not). A request that
// fails (the pre-run hook refused, say) exits non-zero, and the scripts then offer nothing.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/completion.hpp"

namespace cli {

class Command;

inline constexpr const char* kCompleteCommandName = "__complete";

// What the tree offers for the words after the program name; the last word is the one being
// completed (an empty list stands for one empty word).
Completion CompleteWords(Command& root, const std::vector<std::string>& words);

// The answer in the request protocol.
void WriteCompletion(std::ostream& out, const Completion& c);

// The hidden request command (Command::InitDefaultCompleteCommand adds it to a root).
std::unique_ptr<Command> NewCompleteCommand();

// Scripts for one program name; each one asks `<program> __complete` on every completion.
std::string BashCompletionScript(std::string_view program);
std::string ZshCompletionScript(std::string_view program);
std::string FishCompletionScript(std::string_view program);
std::string PowerShellCompletionScript(std::string_view program);

}  // namespace cli
