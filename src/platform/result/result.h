// Why a step has no value. A refusal is the caller's request that cannot be
// done as asked (a row that is missing or out of the caller's reach, a
// request the step turns down); any other failure is a fault. Each boundary
// that answers a step decides how the two kinds are answered; the text is
// the same for both.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace platform {

struct Error {
  enum class Kind { kFault, kRefusal };

  std::string text;
  Kind kind = Kind::kFault;

  Error() = default;
  // A text alone is a fault, so that a step's failure passes on unchanged.
  Error(std::string text, Kind kind = Kind::kFault) : text(std::move(text)), kind(kind) {}
  // A literal converts as well, in one step as the standard requires of an
  // implicit conversion, so that std::unexpected("...") becomes a Result.
  Error(const char* text, Kind kind = Kind::kFault) : text(text), kind(kind) {}

  bool refused() const { return kind == Kind::kRefusal; }
};

// What a step gives: its value, or why there is none. A std::expected with
// the composition members of C++23 (and_then, transform), which the
// standard library this tree builds with does not have yet.
template <class T = void>
class Result;

namespace detail {
template <class R>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};
}  // namespace detail

template <class T>
class Result : public std::expected<T, Error> {
  using Base = std::expected<T, Error>;

 public:
  using Base::Base;
  Result(const Base& base) : Base(base) {}
  Result(Base&& base) : Base(std::move(base)) {}
  // A std::expected<bool, E> takes another expected as its value, through
  // that one's explicit operator bool: a failure would read as true. Such a
  // result is made from the other's parts instead.
  template <class U, class G>
  requires std::is_same_v < std::remove_cv_t<T>,
  bool > Result(const std::expected<U, G>&) = delete;
  template <class U, class G>
  requires std::is_same_v < std::remove_cv_t<T>,
  bool > Result(std::expected<U, G>&&) = delete;

  // f(value) (f() without one), a Result itself, or this error.
  template <class F>
  auto and_then(F&& f) const& {
    return then(*this, std::forward<F>(f));
  }
  template <class F>
  auto and_then(F&& f) && {
    return then(std::move(*this), std::forward<F>(f));
  }

  // f(value) (f() without one) as the value, or this error.
  template <class F>
  auto transform(F&& f) const& {
    return mapped(*this, std::forward<F>(f));
  }
  template <class F>
  auto transform(F&& f) && {
    return mapped(std::move(*this), std::forward<F>(f));
  }

 private:
  template <class Self, class F>
  static decltype(auto) call(Self&& self, F&& f) {
    if constexpr (std::is_void_v<T>)
      return std::invoke(std::forward<F>(f));
    else
      return std::invoke(std::forward<F>(f), *std::forward<Self>(self));
  }

  template <class Self, class F>
  static auto then(Self&& self, F&& f) {
    using Next = std::remove_cvref_t<decltype(call(std::forward<Self>(self), std::forward<F>(f)))>;
    static_assert(detail::IsResult<Next>::value, "and_then takes a step that returns a Result");
    if (!self) return Next(std::unexpect, std::forward<Self>(self).error());
    return call(std::forward<Self>(self), std::forward<F>(f));
  }

  template <class Self, class F>
  static auto mapped(Self&& self, F&& f) {
    using U = std::remove_cv_t<decltype(call(std::forward<Self>(self), std::forward<F>(f)))>;
    if (!self) return Result<U>(std::unexpect, std::forward<Self>(self).error());
    if constexpr (std::is_void_v<U>) {
      call(std::forward<Self>(self), std::forward<F>(f));
      return Result<U>();
    } else {
      return Result<U>(call(std::forward<Self>(self), std::forward<F>(f)));
    }
  }
};

inline std::unexpected<Error> Fault(std::string text) { return std::unexpected(Error(std::move(text))); }
inline std::unexpected<Error> Refused(std::string text) {
  return std::unexpected(Error(std::move(text), Error::Kind::kRefusal));
}

}  // namespace platform
