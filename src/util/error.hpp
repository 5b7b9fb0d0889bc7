// Error values: every fallible operation returns std::expected<T, util::Error>.
#pragma once

#include <any>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace util {

// An error is its printable message, an optional wrapped cause (what Go's %w keeps) and an
// optional typed detail (a service error, a client error, ...) that callers may inspect.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, std::any detail)
      : message_(std::move(message)), detail_(std::make_shared<std::any>(std::move(detail))) {}

  // "<context>: <cause>" style wrapping is done by the caller's format; Wrap keeps the cause so
  // that Is/As see through it.
  static Error Wrap(std::string message, Error cause) {
    Error e(std::move(message));
    e.cause_ = std::make_shared<Error>(std::move(cause));
    return e;
  }

  const std::string& message() const { return message_; }
  const char* what() const { return message_.c_str(); }
  const Error* cause() const { return cause_.get(); }

  // The typed detail of this error or of the first error down the cause chain that has one of
  // type T.
  template <class T>
  const T* As() const {
    for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
      if (e->detail_) {
        if (const T* p = std::any_cast<T>(e->detail_.get())) return p;
      }
    }
    return nullptr;
  }

  template <class T>
  void SetDetail(T detail) {
    detail_ = std::make_shared<std::any>(std::move(detail));
  }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
  std::shared_ptr<std::any> detail_;
};

// A value or the error that kept it from being made. It is std::expected with one addition: a
// result that is dropped unread does not compile, so no failure is lost without a word.
template <class T = void>
class [[nodiscard]] Result : public std::expected<T, Error> {
  using Base = std::expected<T, Error>;

 public:
  using Base::Base;
  using Base::operator=;
  Result() = default;
  // What the monadic members of std::expected give back (and_then, transform, or_else).
  Result(const Base& b) : Base(b) {}        // NOLINT(google-explicit-constructor)
  Result(Base&& b) : Base(std::move(b)) {}  // NOLINT(google-explicit-constructor)
};
using Status = Result<void>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}

template <class... Args>
std::unexpected<Error> Failf(fmt::format_string<Args...> f, Args&&... args) {
  return std::unexpected<Error>(Error(fmt::format(f, std::forward<Args>(args)...)));
}

// Plain words before a failed call's cause are a context of util::PassUp or of the macros below.
// Words that hold other values beside the cause are formatted, in one of two ways chosen at each
// site:
//   return util::Wrapf(st.error(), "reading {}: {}", path, st.error());  // keeps the cause
//   return util::Failf("reading {}: {}", path, st.error().message());    // text alone
// Wrapf is Go's fmt.Errorf("...%w...", cause): the message is formatted with the cause's text and
// the cause is kept, so Error::As sees its detail through the new words. Failf flattens: the
// caller sees a message and nothing behind it.
// What Wrapf gives: a failure to return, and also the wrapped error itself where one is wanted.
struct Wrapped : std::unexpected<Error> {
  using std::unexpected<Error>::unexpected;
  operator const Error&() const { return error(); }
};

template <class... Args>
Wrapped Wrapf(const Error& cause, fmt::format_string<Args...> f, Args&&... args) {
  return Wrapped(Error::Wrap(fmt::format(f, std::forward<Args>(args)...), cause));
}

inline Status Ok() { return {}; }

// The failure of a result, passed up unchanged:
//   auto body = ReadAll(r);
//   if (!body) return util::PassUp(body);
template <class R>
std::unexpected<Error> PassUp(R&& failed) {
  return std::unexpected<Error>(std::forward<R>(failed).error());
}

// The same with words of the caller's before it: "<context>: <cause>", the cause kept behind the
// words as Wrapf keeps it, so Error::As still sees its detail. The words are joined only here,
// on the way out of a failure:
//   if (!body) return util::PassUp(body, "failed to read the answer");
template <class R>
std::unexpected<Error> PassUp(R&& failed, std::string_view context) {
  Error cause = std::forward<R>(failed).error();
  std::string message;
  message.reserve(context.size() + 2 + cause.message().size());
  message.append(context).append(": ").append(cause.message());
  return std::unexpected<Error>(Error::Wrap(std::move(message), std::move(cause)));
}

namespace error_detail {

// The failure the macros below return: the error as it is (of whatever type the result holds),
// or with the caller's context before it.
template <class R>
auto Up(R&& failed) {
  return std::unexpected(std::forward<R>(failed).error());
}
template <class R>
std::unexpected<Error> Up(R&& failed, std::string_view context) {
  return PassUp(std::forward<R>(failed), context);
}

}  // namespace error_detail

}  // namespace util

// Runs a fallible expression and returns its error from the enclosing function when it fails;
// its value, if any, is dropped. An optional context (a text) puts the caller's words before the
// cause, "<context>: <cause>", as util::PassUp(r, context) does; it is read only on failure:
//   VOKT_TRY(w.Write(header));
//   VOKT_TRY(util::MkdirAll(dir, 0755), "failed to create workspace directory");
// expr may hold no comma outside parentheses.
#define VOKT_TRY(expr, ...)                                                                   \
  do {                                                                                        \
    if (auto vokt_try_result_ = (expr); !vokt_try_result_) {                                  \
      return ::util::error_detail::Up(std::move(vokt_try_result_) __VA_OPT__(, __VA_ARGS__)); \
    }                                                                                         \
  } while (false)

// Runs a fallible expression and, when it succeeds, moves its value into lhs (a declaration such
// as `auto x` or an existing variable); when it fails, returns its error from the enclosing
// function, unchanged or after the optional context as VOKT_TRY puts it, cause and detail
// included either way:
//   VOKT_ASSIGN_OR_RETURN(auto body, ReadAll(r));
//   VOKT_ASSIGN_OR_RETURN(auto pool, getPoolID(c, o.pool), "failed to get poolID");
// lhs and expr may hold no comma outside parentheses (declare such a type with `using` first).
#define VOKT_ASSIGN_OR_RETURN(lhs, expr, ...)                                   \
  VOKT_ASSIGN_OR_RETURN_(VOKT_ASSIGN_NAME_(vokt_assign_result_, __LINE__), lhs, \
                         (expr)__VA_OPT__(, __VA_ARGS__))
#define VOKT_ASSIGN_OR_RETURN_(result, lhs, expr, ...)                                       \
  auto result = expr;                                                                        \
  if (!result) return ::util::error_detail::Up(std::move(result) __VA_OPT__(, __VA_ARGS__)); \
  lhs = std::move(*result)
#define VOKT_ASSIGN_NAME_(a, b) VOKT_ASSIGN_NAME_JOIN_(a, b)
#define VOKT_ASSIGN_NAME_JOIN_(a, b) a##b

template <>
struct fmt::formatter<util::Error> : fmt::formatter<std::string_view> {
  auto format(const util::Error& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.message(), ctx);
  }
};
