/*
 * Wraps the dynamic loader's calls so that a failure comes back as a LoadError holding the step,
 * the name asked for and the loader's own reason, which Describe words and Die prints.
 */
#include "ondemand/lazy_library.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

namespace ondemand {

namespace {

std::string LoaderReason() {
  // dlerror() clears its message as it returns it, so it is called once and the pointer kept; a
  // second call would give null.
  const char* why = dlerror();
  return why != nullptr ? why : "unknown error";
}

}  // namespace

std::string Describe(const LoadError& error) {
  const char* what = "cannot load ";
  if (error.step == LoadError::Step::Bind) what = "cannot find ";
  if (error.step == LoadError::Step::Init) what = "cannot initialise ";
  return what + error.name + ": " + error.why;
}

void Die(const LoadError& error) {
  // _exit skips the flush of stdio buffers that exit would do, so output already printed would be
  // lost without this.
  std::fflush(stdout);
  std::fprintf(stderr, "vokt: %s\n", Describe(error).c_str());
  std::fflush(stderr);
  _exit(2);
}

std::expected<void*, LoadError> Open(const char* file) {
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr)
    return std::unexpected(LoadError{LoadError::Step::Open, file, LoaderReason()});
  return library;
}

std::expected<void*, LoadError> Find(void* library, const char* name) {
  void* function = dlsym(library, name);
  if (function == nullptr)
    return std::unexpected(LoadError{LoadError::Step::Bind, name, LoaderReason()});
  return function;
}

}  // namespace ondemand
