/*
 * Settles which pool, queue and username a command works with. A non-empty flag value wins without
 * the profile being read; otherwise the profile's default is taken, and an empty default pool or
 * queue is an error telling the user what to supply. Of the two pool lookups, getPoolID passes its
 * result through normalizePoolID, while poolOrDefault hands the id on unchanged.
 */
#include "cmd/shared/resolve.hpp"

namespace vokt::cmd {

namespace {

// The run's profile.
util::Result<common::VoktCliConfig> LoadProfile(Context& c) {
  VOKT_ASSIGN_OR_RETURN(auto cfg, c.Profile(), "failed to load configuration");
  return cfg;
}

}  // namespace

std::string normalizePoolID(std::string_view poolID) {
  // The size test leaves a bare "vokt-" as it is, while "vokt-a" becomes "vokt-serverless".
  if (poolID.size() > 4 && poolID.starts_with("vokt-")) return "vokt-serverless";
  return std::string(poolID);
}

util::Result<std::string> getPoolID(Context& c, const std::string& pool) {
  std::string value = pool;
  if (value.empty()) {
    auto cfg = LoadProfile(c);
    if (!cfg) return util::PassUp(cfg);
    if (cfg->DefaultPool.empty()) {
      return util::Fail(
          "缺少资源池ID参数，托管资源池使用 \"vokt job list -p 资源池ID -q 队列ID\" "
          ",自运维资源池使用 \"vokt job list -p 资源池ID -q 队列名\"");
    }
    value = cfg->DefaultPool;
  }
  return normalizePoolID(value);
}

util::Result<std::string> poolOrDefault(Context& c, const std::string& pool) {
  if (!pool.empty()) return pool;
  VOKT_ASSIGN_OR_RETURN(auto conf, c.Profile(), "failed to load config");
  if (conf.DefaultPool.empty()) {
    return util::Fail("no default pool set, please use 'vokt pool set' to set a default pool");
  }
  return conf.DefaultPool;
}

util::Result<std::string> GetQueueID(Context& c, const std::string& queue) {
  if (!queue.empty()) return queue;
  auto cfg = LoadProfile(c);
  if (!cfg) return util::PassUp(cfg);
  if (!cfg->DefaultQueue.empty()) return cfg->DefaultQueue;
  return util::Fail(
      "缺少队列ID参数，托管资源池须使用 \"vokt job list -p vokt-serverless -q 队列ID\"");
}

util::Result<std::string> getUsernameFromConfig(Context& c) {
  auto cfg = LoadProfile(c);
  if (!cfg) return util::PassUp(cfg);
  // An empty username is returned as a success, unlike an empty default pool or queue.
  return cfg->VOKTUsername;
}

}  // namespace vokt::cmd
