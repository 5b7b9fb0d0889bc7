#include "http/curl_api.hpp"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace qiz::http {

namespace {

struct Loaded {
  CurlApi api{};
  std::string error;  // empty when the library is ready
};

template <class F>
bool Resolve(void* lib, const char* name, F& slot, std::string& error) {
  void* sym = dlsym(lib, name);
  if (sym == nullptr) {
    if (error.empty()) error = fmt::format("libcurl: missing symbol {}", name);
    return false;
  }
  slot = reinterpret_cast<F>(sym);
  return true;
}

Loaded Load() {
  Loaded out;
  // RTLD_LOCAL keeps curl's symbols out of the global namespace; the process never sees them
  // except through this table.
  void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = dlerror();
    out.error = fmt::format("cannot load libcurl: {}", why != nullptr ? why : "unknown error");
    return out;
  }
  CurlApi& a = out.api;
  std::string& e = out.error;
  bool ok = Resolve(lib, "curl_global_init", a.global_init, e) &
            Resolve(lib, "curl_easy_init", a.easy_init, e) &
            Resolve(lib, "curl_easy_cleanup", a.easy_cleanup, e) &
            Resolve(lib, "curl_easy_setopt", a.easy_setopt, e) &
            Resolve(lib, "curl_easy_getinfo", a.easy_getinfo, e) &
            Resolve(lib, "curl_easy_pause", a.easy_pause, e) &
            Resolve(lib, "curl_easy_strerror", a.easy_strerror, e) &
            Resolve(lib, "curl_slist_append", a.slist_append, e) &
            Resolve(lib, "curl_slist_free_all", a.slist_free_all, e) &
            Resolve(lib, "curl_multi_init", a.multi_init, e) &
            Resolve(lib, "curl_multi_cleanup", a.multi_cleanup, e) &
            Resolve(lib, "curl_multi_setopt", a.multi_setopt, e) &
            Resolve(lib, "curl_multi_add_handle", a.multi_add_handle, e) &
            Resolve(lib, "curl_multi_remove_handle", a.multi_remove_handle, e) &
            Resolve(lib, "curl_multi_perform", a.multi_perform, e) &
            Resolve(lib, "curl_multi_poll", a.multi_poll, e) &
            Resolve(lib, "curl_multi_wakeup", a.multi_wakeup, e) &
            Resolve(lib, "curl_multi_info_read", a.multi_info_read, e) &
            Resolve(lib, "curl_multi_strerror", a.multi_strerror, e) &
            Resolve(lib, "curl_share_init", a.share_init, e) &
            Resolve(lib, "curl_share_setopt", a.share_setopt, e) &
            Resolve(lib, "curl_share_cleanup", a.share_cleanup, e) &
            Resolve(lib, "curl_url", a.url, e) &
            Resolve(lib, "curl_url_cleanup", a.url_cleanup, e) &
            Resolve(lib, "curl_url_set", a.url_set, e) &
            Resolve(lib, "curl_url_get", a.url_get, e) & Resolve(lib, "curl_free", a.free, e);
  if (!ok) return out;
  // curl_global_init is not thread-safe; the once-guard around Load makes it run exactly once.
  if (CURLcode rc = a.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    out.error = fmt::format("cannot initialise libcurl: {}", a.easy_strerror(rc));
  }
  // The library stays loaded for the life of the process: handles may live until exit.
  return out;
}

}  // namespace

util::Result<const CurlApi*> Curl() {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] { loaded = Load(); });
  if (!loaded.error.empty()) return util::Fail(loaded.error);
  return &loaded.api;
}

}  // namespace qiz::http
