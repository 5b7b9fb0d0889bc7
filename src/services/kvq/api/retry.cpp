/*
 * Decides whether a failed exchange is tried again and after what delay, leaving both to the core
 * policy except that a 403 reply is also retried.
 */
#include "services/kvq/api/retry.hpp"

#include "util/log/log.hpp"

namespace services::kvq::api {

using std::chrono::milliseconds;

milliseconds KvqRetryPolicy::GetDelayBeforeNextRetryInMillis(const qiz::QizError* err,
                                                             int attempt) const {
  return core.GetDelayBeforeNextRetryInMillis(err, attempt);
}

bool KvqRetryPolicy::ShouldRetry(const qiz::QizError* err, int attempt) const {
  const auto* se = dynamic_cast<const qiz::QizServiceError*>(err);
  // With a limit of 3, a 403 at attempt 2 is retried here, while at attempt 3 the core's rule
  // decides; a null or non-service error goes straight there.
  if (se != nullptr && se->StatusCode == 403 && attempt < core.MaxErrorRetry()) {
    util::log::Warn("retry for service forbidden(403)");
    return true;
  }
  return core.ShouldRetry(err, attempt);
}

std::shared_ptr<KvqRetryPolicy> NewKvqRetryPolicy(int maxErrorRetry, int64_t maxDelayInMillis,
                                                  int64_t baseIntervalInMillis) {
  return std::make_shared<KvqRetryPolicy>(maxErrorRetry, maxDelayInMillis, baseIntervalInMillis);
}

const std::shared_ptr<qiz::RetryPolicy>& DefaultKvqRetryPolicy() {
  // Built once, on the first call, even when threads race; callers share this one instance.
  static const std::shared_ptr<qiz::RetryPolicy> policy = NewKvqRetryPolicy(3, 20000, 300);
  return policy;
}

}  // namespace services::kvq::api
