// Owning holders of libcurl's handles. libcurl is loaded on first use (see http/curl_api.hpp), so
// every holder keeps the table that made its handle and releases the handle through it.
#pragma once

#include <memory>

#include "http/curl_api.hpp"

namespace qiz::http {

// Releases a handle through one of the cleanup functions of the table.
template <auto Cleanup>
struct CurlDeleter {
  const CurlApi* api = nullptr;
  template <class T>
  void operator()(T* handle) const {
    (api->*Cleanup)(handle);
  }
};

// A transfer (one request and its response).
using EasyHandle = std::unique_ptr<CURL, CurlDeleter<&CurlApi::easy_cleanup>>;
// A transfer driver with its cache of connections.
using MultiHandle = std::unique_ptr<CURLM, CurlDeleter<&CurlApi::multi_cleanup>>;
// Caches shared between transfers (DNS answers, TLS sessions).
using ShareHandle = std::unique_ptr<CURLSH, CurlDeleter<&CurlApi::share_cleanup>>;
// A parsed URL.
using UrlHandle = std::unique_ptr<CURLU, CurlDeleter<&CurlApi::url_cleanup>>;
// A text that libcurl allocated for the caller.
using CurlText = std::unique_ptr<char, CurlDeleter<&CurlApi::free>>;

// Each is null when libcurl is out of memory.
inline EasyHandle NewEasyHandle(const CurlApi* api) { return EasyHandle(api->easy_init(), {api}); }
inline MultiHandle NewMultiHandle(const CurlApi* api) {
  return MultiHandle(api->multi_init(), {api});
}
inline ShareHandle NewShareHandle(const CurlApi* api) {
  return ShareHandle(api->share_init(), {api});
}
inline UrlHandle NewUrlHandle(const CurlApi* api) { return UrlHandle(api->url(), {api}); }

// The header lines of a transfer (a curl_slist).
class HeaderList {
 public:
  explicit HeaderList(const CurlApi* api) : list_(nullptr, {api}) {}

  // Appends a copy of line; false, with the list unchanged, when libcurl is out of memory.
  bool Append(const char* line) {
    curl_slist* head = list_.get_deleter().api->slist_append(list_.get(), line);
    if (head == nullptr) return false;
    if (!list_) list_.reset(head);  // otherwise the head stays the same
    return true;
  }
  curl_slist* get() const { return list_.get(); }
  void reset() { list_.reset(); }

 private:
  std::unique_ptr<curl_slist, CurlDeleter<&CurlApi::slist_free_all>> list_;
};

}  // namespace qiz::http
