/*
 * Supplies the table of libcurl functions that the rest of the HTTP code calls through. Curl()
 * returns a substitute table if one is set; otherwise it asks the lazy library, which opens
 * libcurl, binds the names listed here and runs Initialise. A failure at any of these steps is
 * turned into a message that tells which step it was.
 */
#include "http/curl_api.hpp"

#include <atomic>
#include <string>
#include <utility>

#include "ondemand/lazy_library.hpp"

namespace qiz::http {

namespace {

using ondemand::Bind;

// Each row ties a member of CurlApi to the exported name it is looked up by. A function added to
// the struct needs a row here as well.
constexpr ondemand::Binding<CurlApi> kCurlFunctions[] = {
    Bind<&CurlApi::global_init>("curl_global_init"),
    Bind<&CurlApi::easy_init>("curl_easy_init"),
    Bind<&CurlApi::easy_cleanup>("curl_easy_cleanup"),
    Bind<&CurlApi::easy_setopt>("curl_easy_setopt"),
    Bind<&CurlApi::easy_getinfo>("curl_easy_getinfo"),
    Bind<&CurlApi::easy_pause>("curl_easy_pause"),
    Bind<&CurlApi::easy_strerror>("curl_easy_strerror"),
    Bind<&CurlApi::slist_append>("curl_slist_append"),
    Bind<&CurlApi::slist_free_all>("curl_slist_free_all"),
    Bind<&CurlApi::multi_init>("curl_multi_init"),
    Bind<&CurlApi::multi_cleanup>("curl_multi_cleanup"),
    Bind<&CurlApi::multi_setopt>("curl_multi_setopt"),
    Bind<&CurlApi::multi_add_handle>("curl_multi_add_handle"),
    Bind<&CurlApi::multi_remove_handle>("curl_multi_remove_handle"),
    Bind<&CurlApi::multi_perform>("curl_multi_perform"),
    Bind<&CurlApi::multi_poll>("curl_multi_poll"),
    Bind<&CurlApi::multi_timeout>("curl_multi_timeout"),
    Bind<&CurlApi::multi_wakeup>("curl_multi_wakeup"),
    Bind<&CurlApi::multi_info_read>("curl_multi_info_read"),
    Bind<&CurlApi::multi_strerror>("curl_multi_strerror"),
    Bind<&CurlApi::share_init>("curl_share_init"),
    Bind<&CurlApi::share_setopt>("curl_share_setopt"),
    Bind<&CurlApi::share_cleanup>("curl_share_cleanup"),
    Bind<&CurlApi::url>("curl_url"),
    Bind<&CurlApi::url_cleanup>("curl_url_cleanup"),
    Bind<&CurlApi::url_set>("curl_url_set"),
    Bind<&CurlApi::url_get>("curl_url_get"),
    Bind<&CurlApi::free>("curl_free"),
};

// curl_global_init is not thread-safe; the library's once-guard makes it run exactly once.
const char* Initialise(const CurlApi& curl) {
  CURLcode rc = curl.global_init(CURL_GLOBAL_DEFAULT);
  // Null means success; otherwise libcurl's own text for the code is the reason for the failure.
  return rc == CURLE_OK ? nullptr : curl.easy_strerror(rc);
}

// Constant initialisation means that neither global depends on the order in which static
// initialisers run.
constinit ondemand::LazyLibrary<CurlApi> gCurl("libcurl.so.4", kCurlFunctions, Initialise);
constinit std::atomic<const CurlApi*> gInterposed{nullptr};

}  // namespace

void InterposeCurlForTesting(const CurlApi* table) { gInterposed.store(table); }

util::Result<const CurlApi*> Curl() {
  // Looked up on each call, so a change affects later calls only; Execute asks once and keeps the
  // same table for all its hops.
  if (const CurlApi* table = gInterposed.load()) return table;
  auto curl = gCurl.Get();
  if (curl) return *curl;
  const ondemand::LoadError& e = curl.error();
  std::string message;
  // A failed bind is described by the symbol's name, as in "libcurl: missing symbol
  // curl_multi_poll"; the other two steps give a reason.
  if (e.step == ondemand::LoadError::Step::Open) {
    message = fmt::format("cannot load libcurl: {}", e.why);
  } else if (e.step == ondemand::LoadError::Step::Bind) {
    message = fmt::format("libcurl: missing symbol {}", e.name);
  } else {
    message = fmt::format("cannot initialise libcurl: {}", e.why);
  }
  return std::unexpected(util::Error(std::move(message), e));
}

}  // namespace qiz::http
