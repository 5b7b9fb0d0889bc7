// How one call of the client core gives each try of its request the body's bytes again.
//
// The send loop makes one Replay before its first try and knows nothing of the three send forms
// beyond it: First puts the body of the first try on the request, and after a failed try that is
// to be retried Next puts on the body of the next one, before or after the pause between the two
// as AfterPause says. What the call logs, and what it does with the caller's body on its way out
// (the Replay's destructor), are the form's too.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "qiz/client.hpp"
#include "util/error.hpp"

namespace qiz {

// The three send forms: SendRequest copies or rewinds a body, SendRequestV2 rewinds a tee to its
// mark, SendRequestFromBytes reads the caller's bytes afresh on every try.
enum class ReplayMode : int { Copy, Rewind, FromBytes };

// The try that failed and is to be followed by another.
struct FailedTry {
  util::Error error;  // the exchange's own failure, or the service error of the answer
  bool exchange;      // no answer came: the exchange failed
  int attempts;       // retries made before that try
};

// The QizClientError of a call that gave up after attempts retries, last its final failure.
util::Error RetriedFailure(int attempts, const util::Error& last);

class Replay {
 public:
  virtual ~Replay() = default;
  // The log line of the call starts with this ("send http request").
  virtual std::string_view SendLog() const = 0;
  // Whether an answer that took more than five seconds is warned about.
  virtual bool WarnsWhenSlow() const = 0;
  // Whether Next runs after the pause between two tries; before it, a body that cannot go again
  // is not waited for.
  virtual bool AfterPause() const = 0;
  // Puts the body of the first try on the request.
  virtual void First(QizRequest& request) = 0;
  // Puts the body of the next try on the request, or gives the failure the call ends with
  // because the body cannot go again.
  virtual std::optional<util::Error> Next(QizRequest& request, const FailedTry& last) = 0;
};

// The replay of a call in the given form, made before its first try (after the request was
// completed and signed). The copying form prepares a replay only when the policy (may be null)
// retries at all; the from-bytes form reads bytes, which must outlive the call.
std::unique_ptr<Replay> MakeReplay(ReplayMode mode, QizRequest& request, const RetryPolicy* policy,
                                   std::string_view bytes);

}  // namespace qiz
