// The binding of the OpenSSL stubs (openssl_stubs.S): the first call of a stub comes here with
// its record, and gets the function's address, which the stub's slot keeps for every later call.
// The library is loaded on the first call into it and stays for the life of the process. A library
// or function that cannot be found ends the process with a message naming it: a stub has no way
// to hand an error to its caller.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" void* vokt_openssl_resolve(const unsigned char* record);

namespace {

struct Library {
  char file[16];
  std::once_flag once;
  void* handle = nullptr;
};

// The sonames libcurl links against, so that the process holds one copy of each.
Library gLibraries[] = {{"libcrypto.so.3", {}, nullptr}, {"libssl.so.3", {}, nullptr}};

[[noreturn]] void Die(const char* what, const char* name, const char* why) {
  std::fflush(stdout);
  std::fprintf(stderr, "vokt: %s %s: %s\n", what, name, why != nullptr ? why : "unknown error");
  std::fflush(stderr);
  _exit(2);
}

void* Open(Library& lib) {
  std::call_once(lib.once, [&lib] {
    // RTLD_LOCAL: the functions are reached through the slots only. When libcurl has loaded
    // the library already, this returns that same copy.
    lib.handle = dlopen(lib.file, RTLD_NOW | RTLD_LOCAL);
    if (lib.handle == nullptr) Die("cannot load", lib.file, dlerror());
  });
  return lib.handle;
}

}  // namespace

// A record: the slot's distance from it (4 bytes), the library's number (0 libcrypto, 1 libssl),
// the function's name.
void* vokt_openssl_resolve(const unsigned char* record) {
  std::int32_t toSlot = 0;
  std::memcpy(&toSlot, record, sizeof toSlot);
  auto* slot = reinterpret_cast<void**>(reinterpret_cast<std::uintptr_t>(record) + toSlot);
  Library& lib = gLibraries[record[sizeof toSlot]];
  const char* name = reinterpret_cast<const char*>(record + sizeof toSlot + 1);
  void* fn = dlsym(Open(lib), name);
  if (fn == nullptr) Die("cannot find", name, dlerror());
  // Threads may bind one slot at once: each finds the same address.
  std::atomic_ref<void*>(*slot).store(fn, std::memory_order_release);
  return fn;
}
