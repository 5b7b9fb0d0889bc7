/*
 * Runs four openssl commands through the shell: two self-signed CAs, a server key with its signing
 * request, and the certificate the first CA issues for that request. A failed step leaves its
 * reason in `error` instead of throwing, so ok() has to be checked before the paths are used. They
 * are filled in only after the last command succeeds, and the files last as long as the object.
 */
#include "support/test_certs.hpp"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace testsupport {

namespace {

std::string Quote(const std::filesystem::path& p) {
  std::string q = "'";
  q += p.string();
  q += '\'';
  return q;
}

}  // namespace

TestPki::TestPki() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vokt-pki-XXXXXX").string();
  // mkdtemp replaces the X's inside `tmpl` itself, so `dir` is taken from it only afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) {
    error = "cannot create a temporary directory";
    return;
  }
  dir = tmpl;
  auto f = [&](const char* name) { return dir / name; };
  {
    // The inner block closes the stream, so the text is on disk before openssl reads it.
    std::ofstream ext(f("server.ext"));
    ext << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
           "basicConstraints=critical,CA:FALSE\n"
           "keyUsage=critical,digitalSignature,keyEncipherment\n"
           "extendedKeyUsage=serverAuth\n";
  }
  const std::string log = " >>" + Quote(f("openssl.log")) + " 2>&1";
  // -nodes leaves the keys unencrypted, so no command waits for a passphrase.
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  const std::string caExt =
      " -addext 'basicConstraints=critical,CA:TRUE' -addext "
      "'keyUsage=critical,keyCertSign,cRLSign'";
  // Order matters: the last command reads the first one's ca.pem and ca.key and the third one's
  // server.csr.
  const std::string steps[] = {
      "openssl req -x509" + ec + " -keyout " + Quote(f("ca.key")) + " -out " + Quote(f("ca.pem")) +
          " -days 2 -subj '/CN=vokt test CA'" + caExt + log,
      "openssl req -x509" + ec + " -keyout " + Quote(f("other.key")) + " -out " +
          Quote(f("other.pem")) + " -days 2 -subj '/CN=vokt other CA'" + caExt + log,
      "openssl req" + ec + " -keyout " + Quote(f("server.key")) + " -out " +
          Quote(f("server.csr")) + " -subj '/CN=127.0.0.1'" + log,
      "openssl x509 -req -in " + Quote(f("server.csr")) + " -CA " + Quote(f("ca.pem")) +
          " -CAkey " + Quote(f("ca.key")) + " -CAcreateserial -out " + Quote(f("server.pem")) +
          " -days 2 -extfile " + Quote(f("server.ext")) + log,
  };
  for (const auto& cmd : steps) {
    if (std::system(cmd.c_str()) != 0) {
      std::ifstream in(f("openssl.log"));
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      error = "openssl failed: " + cmd + "\n" + text;
      return;
    }
  }
  caCert = f("ca.pem").string();
  otherCaCert = f("other.pem").string();
  serverCert = f("server.pem").string();
  serverKey = f("server.key").string();
}

TestPki::~TestPki() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

}  // namespace testsupport
