// A private certificate authority and a server certificate for 127.0.0.1 / localhost, made with
// the openssl command-line tool in a temporary directory, for tests with a real TLS peer.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

struct TestPki {
  std::filesystem::path dir;  // removed by the destructor
  std::string caCert;         // PEM file of the CA
  std::string serverCert;     // PEM file of the server certificate, signed by the CA
  std::string serverKey;      // PEM file of its key
  std::string otherCaCert;    // PEM file of a second CA that signed nothing here
  std::string error;          // why making them failed; empty on success

  TestPki();
  ~TestPki();
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;
  bool ok() const { return error.empty(); }
};

}  // namespace testsupport
