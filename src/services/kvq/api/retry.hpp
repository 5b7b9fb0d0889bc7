// The storage service's retry policy.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "qiz/client.hpp"
#include "qiz/errors.hpp"

namespace services::kvq::api {

// The core's exponential back-off and choice of what to retry (failures of the exchange but not
// an expired or cancelled context, statuses 500, 502 and 503, 400 only with the code "Http400",
// any other status but 400 with the code "RequestExpired"), and in addition status 403. At most
// maxErrorRetry retries.
class KvqRetryPolicy final : public qiz::RetryPolicy {
 public:
  KvqRetryPolicy(int maxErrorRetry, int64_t maxDelayInMillis, int64_t baseIntervalInMillis)
      : core(maxErrorRetry, maxDelayInMillis, baseIntervalInMillis) {}

  // min(maxDelayInMillis, baseIntervalInMillis * 2^attempt) for attempts 0 to 63; no delay
  // otherwise. The error is not looked at.
  std::chrono::milliseconds GetDelayBeforeNextRetryInMillis(const qiz::QizError* err,
                                                            int attempt) const override;
  bool ShouldRetry(const qiz::QizError* err, int attempt) const override;

  int MaxErrorRetry() const { return core.MaxErrorRetry(); }
  int64_t MaxDelayInMillis() const { return core.MaxDelayInMillis(); }
  int64_t BaseIntervalInMillis() const { return core.BaseIntervalInMillis(); }

 private:
  qiz::BackOffRetryPolicy core;
};

std::shared_ptr<KvqRetryPolicy> NewKvqRetryPolicy(int maxErrorRetry, int64_t maxDelayInMillis,
                                                  int64_t baseIntervalInMillis);

// The one shared default: 3 retries, at most 20000 ms, 300 ms base interval.
const std::shared_ptr<qiz::RetryPolicy>& DefaultKvqRetryPolicy();

}  // namespace services::kvq::api
