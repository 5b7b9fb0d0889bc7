// Runs the system's Python on a script with a given standard input, so tests can check what we
// write against an independent JSON/YAML reader.
#pragma once

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace codec_test {

inline constexpr const char* kPython = "/usr/bin/python3";

inline bool PythonAvailable() { return ::access(kPython, X_OK) == 0; }

// Returns the script's standard output, or nothing when it fails.
inline std::optional<std::string> RunPython(const std::string& script, const std::string& input) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("vokt-codec-py-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(reinterpret_cast<uintptr_t>(&input)));
  fs::create_directories(dir);
  {
    std::ofstream(dir / "script.py", std::ios::binary) << script;
    std::ofstream(dir / "input", std::ios::binary) << input;
  }
  const std::string cmd = std::string(kPython) + " " + (dir / "script.py").string() + " < " +
                          (dir / "input").string() + " 2>&1";
  std::optional<std::string> out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    if (::pclose(p) == 0) out = std::move(text);
    else out.reset(), fprintf(stderr, "python failed: %s\n", text.c_str());
  }
  fs::remove_all(dir);
  return out;
}

}  // namespace codec_test
