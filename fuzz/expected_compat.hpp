// clang before 16 cannot compile the standard library's std::expected (it needs conditionally
// trivial special members), so the fuzzing build forces this minimal stand-in in front of
// every source. It covers what the codec and util::Result use; the real build never sees it.
#pragma once

#if defined(__clang__) && __clang_major__ < 16

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace std {

// Wraps an error so that it converts to the failed state of an expected, never to its value. The
// constraint on the constructor keeps it from competing with the copy and move constructors.
template <class E>
class unexpected {
 public:
  // The formatter misplaces requires-clauses.
  // clang-format off
  template <class Err = E>
    requires(!is_same_v<remove_cvref_t<Err>, unexpected> && is_constructible_v<E, Err>)
  constexpr explicit unexpected(Err&& e) : e_(std::forward<Err>(e)) {}
  // clang-format on
  constexpr const E& error() const& { return e_; }
  constexpr E& error() & { return e_; }
  constexpr E&& error() && { return std::move(e_); }

 private:
  E e_;
};
// E cannot be deduced from the constructor, whose parameter is Err, so this guide supplies it.
// Taking E by value also decays arrays: unexpected("bad") holds a const char*.
template <class E>
unexpected(E) -> unexpected<E>;

// Carries no error value, so a catcher learns only that value() was called on a failure.
class bad_expected_access_base : public exception {
 public:
  const char* what() const noexcept override { return "bad expected access"; }
};

template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;

  // Default construction is success with a value-initialized T, so an expected<int, E> starts as
  // 0.
  constexpr expected() : v_(in_place_index<0>) {}
  // The formatter misplaces requires-clauses.
  // clang-format off
  template <class U = T>
    requires(!is_same_v<remove_cvref_t<U>, expected> &&
             !is_same_v<remove_cvref_t<U>, unexpected<E>> && is_constructible_v<T, U>)
  constexpr expected(U&& u) : v_(in_place_index<0>, std::forward<U>(u)) {}
  // clang-format on
  template <class G>
  constexpr expected(const unexpected<G>& u) : v_(in_place_index<1>, u.error()) {}
  // The error may be of another type G, from which E is constructed; here it is moved out of the
  // temporary.
  template <class G>
  constexpr expected(unexpected<G>&& u) : v_(in_place_index<1>, std::move(u).error()) {}

  constexpr bool has_value() const { return v_.index() == 0; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr T& value() & { return Check(), std::get<0>(v_); }
  constexpr const T& value() const& { return Check(), std::get<0>(v_); }
  constexpr T&& value() && { return Check(), std::move(std::get<0>(v_)); }
  // Skips Check(): on a failure std::get throws bad_variant_access, not bad_expected_access_base.
  constexpr T& operator*() & { return std::get<0>(v_); }
  constexpr const T& operator*() const& { return std::get<0>(v_); }
  constexpr T&& operator*() && { return std::move(std::get<0>(v_)); }
  constexpr T* operator->() { return &std::get<0>(v_); }
  constexpr const T* operator->() const { return &std::get<0>(v_); }
  // Needs the failed state; on a success std::get throws bad_variant_access.
  constexpr E& error() & { return std::get<1>(v_); }
  constexpr const E& error() const& { return std::get<1>(v_); }
  constexpr E&& error() && { return std::move(std::get<1>(v_)); }
  // Copies the held value, even out of a temporary, so T must be copyable; u is converted to T
  // only on a failure.
  template <class U>
  constexpr T value_or(U&& u) const& {
    return has_value() ? std::get<0>(v_) : static_cast<T>(std::forward<U>(u));
  }

 private:
  void Check() const {
    if (!has_value()) throw bad_expected_access_base();
  }
  // Index 0 is the value and 1 the error. Access goes by index, never by type, so T and E may be
  // the same type.
  variant<T, E> v_;
};

// Success without a value: value() returns nothing and only throws on a failure.
template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  constexpr expected() : v_(in_place_index<0>) {}
  template <class G>
  constexpr expected(const unexpected<G>& u) : v_(in_place_index<1>, u.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& u) : v_(in_place_index<1>, std::move(u).error()) {}

  constexpr bool has_value() const { return v_.index() == 0; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr void value() const {
    if (!has_value()) throw bad_expected_access_base();
  }
  constexpr E& error() & { return std::get<1>(v_); }
  constexpr const E& error() const& { return std::get<1>(v_); }
  constexpr E&& error() && { return std::move(std::get<1>(v_)); }

 private:
  // monostate fills index 0, since a variant cannot hold void.
  variant<monostate, E> v_;
};

}  // namespace std

#endif
