// libcurl, loaded on first use.
//
// Loading libcurl and its chain of dependencies (TLS, compression, name resolution, ...) costs far
// more than the whole start-up budget of a console command, and most commands never send a
// request. So the executable does not link it: the first exchange dlopen()s "libcurl.so.4",
// resolves the few functions used here into a table and initialises the library, all under one
// once-guard (ondemand::LazyLibrary). The types and constants still come from <curl/curl.h>.
#pragma once

#include <curl/curl.h>

#include "util/error.hpp"

namespace qiz::http {

struct CurlApi {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  CURLcode (*easy_pause)(CURL*, int bitmask);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLM* (*multi_init)();
  CURLMcode (*multi_cleanup)(CURLM*);
  CURLMcode (*multi_setopt)(CURLM*, CURLMoption, ...);
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int* running);
  CURLMcode (*multi_poll)(CURLM*, curl_waitfd*, unsigned int, int timeout_ms, int* numfds);
  CURLMcode (*multi_timeout)(CURLM*, long* timeout_ms);
  // The one call on a multi handle that any thread may make at any time: ends a multi_poll.
  CURLMcode (*multi_wakeup)(CURLM*);
  CURLMsg* (*multi_info_read)(CURLM*, int* msgs_in_queue);
  const char* (*multi_strerror)(CURLMcode);
  CURLSH* (*share_init)();
  CURLSHcode (*share_setopt)(CURLSH*, CURLSHoption, ...);
  CURLSHcode (*share_cleanup)(CURLSH*);
  CURLU* (*url)();
  void (*url_cleanup)(CURLU*);
  CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
  CURLUcode (*url_get)(const CURLU*, CURLUPart, char**, unsigned int);
  void (*free)(void*);
};

// The loaded and initialised library; the same table for the life of the process. Fails (and
// keeps failing) when libcurl cannot be loaded or initialised, with the ondemand::LoadError as
// the error's detail.
util::Result<const CurlApi*> Curl();

// Makes Curl() return table from now on (null: the loaded library again), for tests that watch
// the calls into libcurl through a table of wrappers around the loaded one. The table must live
// as long as anything made through it.
void InterposeCurlForTesting(const CurlApi* table);

}  // namespace qiz::http
