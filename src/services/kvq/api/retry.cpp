#include "services/kvq/api/retry.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "util/context.hpp"
#include "util/log/log.hpp"

namespace services::kvq::api {

using std::chrono::milliseconds;

milliseconds KvqRetryPolicy::GetDelayBeforeNextRetryInMillis(const qiz::QizError*,
                                                             int attempt) const {
  if (attempt < 0 || attempt >= 64 || baseIntervalInMillis <= 0) return milliseconds(0);
  // The cap is tested before shifting, so a large attempt gives the cap, not an overflow.
  const int64_t delay =
      baseIntervalInMillis > (std::numeric_limits<int64_t>::max() >> attempt)
          ? maxDelayInMillis
          : baseIntervalInMillis << attempt;
  return milliseconds(std::min(delay, maxDelayInMillis));
}

bool KvqRetryPolicy::ShouldRetry(const qiz::QizError* err, int attempt) const {
  namespace log = util::log;
  if (attempt >= maxErrorRetry) return false;
  if (err == nullptr) return true;
  if (const auto* net = dynamic_cast<const qiz::QizNetworkError*>(err)) {
    const std::string text = net->Error();
    return text.find(util::kDeadlineExceeded) == std::string::npos &&
           text.find(util::kContextCanceled) == std::string::npos;
  }
  const auto* se = dynamic_cast<const qiz::QizServiceError*>(err);
  if (se == nullptr) return false;
  switch (se->StatusCode) {
    case 400:
      if (se->Code != "Http400") return false;
      log::Warn("retry for bad request(400)");
      return true;
    case 403:
      log::Warn("retry for service forbidden(403)");
      return true;
    case 500:
      log::Warn("retry for internal server error(500)");
      return true;
    case 502:
      log::Warn("retry for bad gateway(502)");
      return true;
    case 503:
      log::Warn("retry for service unavailable(503)");
      return true;
    default:
      if (se->Code != "RequestExpired") return false;
      log::Warn("retry for request expired");
      return true;
  }
}

std::shared_ptr<KvqRetryPolicy> NewKvqRetryPolicy(int maxErrorRetry, int64_t maxDelayInMillis,
                                                  int64_t baseIntervalInMillis) {
  return std::make_shared<KvqRetryPolicy>(maxErrorRetry, maxDelayInMillis, baseIntervalInMillis);
}

const std::shared_ptr<qiz::RetryPolicy>& DefaultKvqRetryPolicy() {
  static const std::shared_ptr<qiz::RetryPolicy> policy = NewKvqRetryPolicy(3, 20000, 300);
  return policy;
}

}  // namespace services::kvq::api
