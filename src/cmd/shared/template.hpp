// The "template" command of a creation: it writes a filled-in example of the creation's
// document for the user to edit.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cli/command.hpp"

namespace vokt::cmd {

struct CreateTemplate {
  std::string_view what;         // "dev create": "<what> template generated: <file>"
  std::string_view stem;         // the file is <stem>.json or <stem>.yaml
  const std::string& (*json)();  // the JSON form, made when first asked for
  const char* yaml;              // the YAML form, with its comments
};

// -p names the folder (templateDir: the working directory when not given), -f the format
// (documentFormat: json by default, or yaml); the file is written with writeDocumentFile.
std::unique_ptr<cli::Command> newTemplateCmd(std::string shortHelp, std::string longHelp,
                                             CreateTemplate t);

}  // namespace vokt::cmd
