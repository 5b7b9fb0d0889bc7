// The binding of the OpenSSL stubs (openssl_stubs.S): the first call of a stub comes here with
// its record, and gets the function's address, which the stub's slot keeps for every later call.
// The library is loaded on the first call into it and stays for the life of the process. A library
// or function that cannot be found ends the process with a message naming it: a stub has no way
// to hand an error to its caller.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "ondemand/lazy_library.hpp"

extern "C" void* vokt_openssl_resolve(const unsigned char* record);

namespace {

struct Library {
  char file[16];
  std::once_flag once;
  void* handle = nullptr;
};

// The sonames libcurl links against, so that the process holds one copy of each.
Library gLibraries[] = {{"libcrypto.so.3", {}, nullptr}, {"libssl.so.3", {}, nullptr}};

void* Handle(Library& lib) {
  std::call_once(lib.once, [&lib] {
    // When libcurl has loaded the library already, this is that same copy.
    auto handle = ondemand::Open(lib.file);
    if (!handle) ondemand::Die(handle.error());
    lib.handle = *handle;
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
  auto fn = ondemand::Find(Handle(lib), name);
  if (!fn) ondemand::Die(fn.error());
  // Threads may bind one slot at once: each finds the same address.
  std::atomic_ref<void*>(*slot).store(*fn, std::memory_order_release);
  return *fn;
}
