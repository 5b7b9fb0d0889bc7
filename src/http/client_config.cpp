/*
 * Builds a full configuration by laying partial ones over each other. MergeWithDefaultConfigList
 * starts empty, applies the defaults through Copy, then each given configuration in order, so a
 * later one wins wherever it states a value.
 */
#include "http/client.hpp"

namespace qiz::http {

using std::chrono::seconds;

void ClientConfig::Copy(const ClientConfig* from) {
  if (from == nullptr) return;
  // A plain bool has no unset state, so the last configuration copied decides both switches, even
  // when that turns one back off.
  RedirectDisabled = from->RedirectDisabled;
  DisableKeepAlives = from->DisableKeepAlives;
  auto take = [](std::optional<Duration>& to, const std::optional<Duration>& f) {
    // Presence counts, not size: a stated dial timeout of 0 s replaces the default 30 s, an absent
    // one leaves it.
    if (f) to = f;
  };
  take(DialTimeout, from->DialTimeout);
  take(KeepAlive, from->KeepAlive);
  take(ReadTimeout, from->ReadTimeout);
  take(WriteTimeout, from->WriteTimeout);
  take(TLSHandshakeTimeout, from->TLSHandshakeTimeout);
  take(IdleConnectionTimeout, from->IdleConnectionTimeout);
  take(ResponseHeaderTimeout, from->ResponseHeaderTimeout);
  take(HTTPClientTimeout, from->HTTPClientTimeout);
  if (from->CAFile) CAFile = from->CAFile;
  if (from->ProxyFromEnvironment) ProxyFromEnvironment = true;
  if (from->CallerDriven) CallerDriven = true;
  PostRead.insert(PostRead.end(), from->PostRead.begin(), from->PostRead.end());
  PostWrite.insert(PostWrite.end(), from->PostWrite.begin(), from->PostWrite.end());
}

const ClientConfig& DefaultClientConfig() {
  static const ClientConfig config = [] {
    ClientConfig c;
    c.DialTimeout = seconds(30);
    c.KeepAlive = seconds(30);
    c.TLSHandshakeTimeout = seconds(10);
    c.IdleConnectionTimeout = seconds(90);
    c.ResponseHeaderTimeout = seconds(60);
    c.HTTPClientTimeout = seconds(1200);
    return c;
  }();
  return config;
}

ClientConfig MergeWithDefaultConfigList(const std::vector<const ClientConfig*>& configs) {
  ClientConfig merged;
  merged.Copy(DefaultClientConfig());
  for (const ClientConfig* c : configs) merged.Copy(c);
  return merged;
}

}  // namespace qiz::http
