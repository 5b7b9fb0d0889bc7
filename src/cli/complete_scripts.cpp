// The scripts shells load. Each one only forwards the words typed to `<program> __complete` and
// turns the answer (see cli/complete.hpp) into the shell's own candidates: prefix filtering,
// descriptions where the shell shows them, and file names only when the answer allows them.
#include <string>
#include <string_view>

#include "cli/complete.hpp"

namespace cli {

namespace {

// A shell function name made from the program name: letters, digits and "_" only.
std::string FunctionName(std::string_view program) {
  std::string out;
  for (char ch : program) {
    // The test is per byte and ignores the locale, so "my-tool" gives "__my_tool_complete" and a
    // two-byte UTF-8 letter becomes two underscores. An underscore fails the test too, but is
    // replaced by itself.
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    out += ok ? ch : '_';
  }
  return "__" + out + "_complete";
}

// Replaces each placeholder in a copy of the template; the program name goes in unchanged, while
// the function name is the cleaned form.
std::string Fill(std::string_view tmpl, std::string_view program) {
  std::string out(tmpl);
  const std::string fn = FunctionName(program);
  // The function name holds no "@", so the first pass cannot create a placeholder for the second
  // to find.
  for (const auto& [key, value] :
       {std::pair<std::string_view, std::string_view>{"@FN@", fn}, {"@PROG@", program}}) {
    // The search resumes after the inserted text: with "tool" put in at position 20 it goes on at
    // 24, so a value containing its own key cannot loop forever.
    for (size_t at = 0; (at = out.find(key, at)) != std::string::npos; at += value.size()) {
      out.replace(at, key.size(), value);
    }
  }
  return out;
}

// The raw string ends at the first closing parenthesis followed directly by a double quote, so no
// script here may contain that pair. `local out` stands apart from the assignment because `local
// out=$(...)` would hide the program's exit status. "$cur" is quoted so that an empty word still
// arrives as an argument. For "--out=a" the part cut off is "--out=", turning the candidate
// "--out=abc" into "abc".
constexpr std::string_view kBash = R"(# bash completion for @PROG@
@FN@() {
    local cur words cword
    if declare -F _get_comp_words_by_ref >/dev/null 2>&1; then
        _get_comp_words_by_ref -n =: cur words cword
    else
        cur="${COMP_WORDS[COMP_CWORD]}"
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi
    COMPREPLY=()
    local out
    out=$("${words[0]}" __complete "${words[@]:1:cword-1}" "$cur" 2>/dev/null) || return 0
    local -a lines
    mapfile -t lines <<<"$out"
    local last=${#lines[@]}
    (( last > 0 )) || return 0
    local directive=${lines[last-1]#:}
    local i line value
    for (( i = 0; i < last - 1; i++ )); do
        line=${lines[i]}
        value=${line%%$'\t'*}
        [[ -n $value && $value == "$cur"* ]] && COMPREPLY+=("$value")
    done
    if (( ${#COMPREPLY[@]} == 0 )) && [[ $directive != 1 ]]; then
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
    # Readline replaces only the text after a word break such as "=": hand back just that part.
    if [[ $cur == *=* && $COMP_WORDBREAKS == *=* ]]; then
        local pre=${cur%"${cur##*=}"}
        COMPREPLY=("${COMPREPLY[@]#"$pre"}")
    fi
    if declare -F __ltrim_colon_completions >/dev/null 2>&1; then
        __ltrim_colon_completions "$cur"
    fi
    return 0
}
complete -F @FN@ @PROG@
)";

// _describe splits value from description at a colon, so colons inside a value are escaped: "a:b"
// becomes "a\:b". The (@) flag inside quotes keeps an empty last word. The closing test covers
// both ways of loading: autoloaded as the completion function, the file must answer at once;
// sourced, it only registers the function.
constexpr std::string_view kZsh = R"(#compdef @PROG@
# zsh completion for @PROG@
@FN@() {
    local out directive line value desc
    local -a lines cands
    out=$("${words[1]}" __complete "${(@)words[2,CURRENT]}" 2>/dev/null) || return 1
    lines=("${(@f)out}")
    directive=${lines[-1]#:}
    for line in "${(@)lines[1,-2]}"; do
        [[ -n $line ]] || continue
        value=${line%%$'\t'*}
        desc=""
        [[ $line == *$'\t'* ]] && desc=${line#*$'\t'}
        value=${value//:/\\:}
        if [[ -n $desc ]]; then cands+=("$value:$desc"); else cands+=("$value"); fi
    done
    if (( ${#cands} )); then
        _describe -t values 'values' cands && return 0
    fi
    [[ $directive == 1 ]] && return 1
    _files
}
if [[ "${funcstack[1]}" == "_@PROG@" ]]; then
    @FN@ "$@"
else
    compdef @FN@ @PROG@
fi
)";

// Fish itself reads "value<tab>description", so the answer's lines pass through unsplit once the
// directive line is removed. Since -f turns file names off, paths have to be offered explicitly
// when there are no candidates and the directive allows them.
constexpr std::string_view kFish = R"(# fish completion for @PROG@
function @FN@
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l out ($tokens[1] __complete $tokens[2..-1] "$current" 2>/dev/null)
    or return
    test (count $out) -gt 0; or return
    set -l directive (string replace -r '^:' '' -- $out[-1])
    set -e out[-1]
    for line in $out
        test -n "$line"; and printf '%s\n' $line
    end
    if test (count $out) -eq 0; and test "$directive" != 1
        __fish_complete_path "$current"
    end
end
complete -c @PROG@ -f -a '(@FN@)'
)";

// A word under the cursor is also the last command element, so it is dropped from $words and
// passed separately: "tool sub fo" sends "sub", then "fo". The value stands in for a missing
// description because CompletionResult rejects an empty tooltip.
constexpr std::string_view kPowerShell = R"(# powershell completion for @PROG@
Register-ArgumentCompleter -Native -CommandName '@PROG@' -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)
    $elements = @($CommandAst.CommandElements | Where-Object { $_.Extent.EndOffset -le $CursorPosition })
    $program = $elements[0].Extent.Text
    $words = @($elements | Select-Object -Skip 1 | ForEach-Object { $_.Extent.Text })
    if ($WordToComplete -ne '' -and $words.Count -gt 0) {
        $words = @($words | Select-Object -First ($words.Count - 1))
    }
    # An empty word must reach the program as an argument of its own; before 7.3 PowerShell
    # drops an empty argument to a native program unless it is written as "".
    $current = $WordToComplete
    if ($current -eq '' -and $PSVersionTable.PSVersion -lt [version]'7.3') { $current = '""' }
    $out = @(& $program __complete @words $current 2>$null)
    if ($LASTEXITCODE -ne 0 -or $out.Count -eq 0) { return }
    $directive = $out[-1].TrimStart(':')
    $found = $false
    foreach ($line in ($out | Select-Object -SkipLast 1)) {
        if ($line -eq '') { continue }
        $parts = $line.Split("`t", 2)
        $value = $parts[0]
        $desc = if ($parts.Count -gt 1 -and $parts[1] -ne '') { $parts[1] } else { $value }
        if ($value -like "$WordToComplete*") {
            $found = $true
            [System.Management.Automation.CompletionResult]::new($value, $value, 'ParameterValue', $desc)
        }
    }
    if (-not $found -and $directive -eq '1') {
        # Something must be returned, or PowerShell falls back to file names.
        [System.Management.Automation.CompletionResult]::new(' ', ' ', 'ParameterValue', ' ')
    }
}
)";

}  // namespace

// The given name serves for registration; at completion time each script runs the command word the
// user typed.
std::string BashCompletionScript(std::string_view program) { return Fill(kBash, program); }
std::string ZshCompletionScript(std::string_view program) { return Fill(kZsh, program); }
std::string FishCompletionScript(std::string_view program) { return Fill(kFish, program); }
// This template has no function placeholder, so only the program name is filled in.
std::string PowerShellCompletionScript(std::string_view program) {
  return Fill(kPowerShell, program);
}

}  // namespace cli
