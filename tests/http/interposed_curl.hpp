// A table of wrappers around the loaded libcurl, given to the transports made while it lives (see
// InterposeCurlForTesting), for tests that watch or change what passes between them and libcurl.
#pragma once

#include <gtest/gtest.h>

#include "http/curl_api.hpp"

namespace qiz::http::httptest {

class InterposedCurl {
 public:
  // table: where the wrappers are kept, for as long as anything made through it lives (a static
  // of the test); real: set to the loaded table, which the wrappers call; wrap puts the wrappers
  // into table, a copy of the loaded one.
  template <class Wrap>
  InterposedCurl(CurlApi& table, const CurlApi*& real, Wrap wrap) {
    auto loaded = Curl();
    if (!loaded) {
      ADD_FAILURE() << loaded.error().message();
      return;
    }
    real = *loaded;
    table = **loaded;
    wrap(table);
    InterposeCurlForTesting(&table);
  }
  ~InterposedCurl() { InterposeCurlForTesting(nullptr); }
  InterposedCurl(const InterposedCurl&) = delete;
  InterposedCurl& operator=(const InterposedCurl&) = delete;
};

}  // namespace qiz::http::httptest
