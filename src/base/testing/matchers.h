#pragma once
// gmock matchers for Result values, so a failed call shows its error (kind,
// native code and message) instead of "false":
//
//   EXPECT_THAT(store.delete_item(id), IsOk());
//   EXPECT_THAT(item_count(store), IsOkAnd(3));
//   EXPECT_THAT(parse_settings("{"), HasErrorKind(ErrorKind::parse));

#include <expected>
#include <ostream>
#include <type_traits>
#include <utility>

#include <gmock/gmock.h>

#include "base/error.h"

namespace vorn {

// How gtest prints an Error and a Result (found through the argument's namespace).
inline void PrintTo(const Error& error, std::ostream* os) {
  *os << error_kind_name(error.kind) << " (" << error.native << "): " << error.message;
}

template <class T>
void PrintTo(const std::expected<T, Error>& result, std::ostream* os) {
  if (!result.has_value()) {
    *os << "an error, ";
    PrintTo(result.error(), os);
  } else if constexpr (std::is_void_v<T>) {
    *os << "a success";
  } else {
    *os << "a success holding " << ::testing::PrintToString(*result);
  }
}

namespace testing {

namespace detail {

template <class R>
void explain_error(const R& result, ::testing::MatchResultListener* listener) {
  *listener << "which is an error, ";
  if (listener->stream() != nullptr) PrintTo(result.error(), listener->stream());
}

class IsOkMatcher {
 public:
  using is_gtest_matcher = void;

  template <class R>
  bool MatchAndExplain(const R& result, std::ostream* os) const {
    if (result.has_value()) return true;
    if (os != nullptr) {
      *os << "which is an error, ";
      PrintTo(result.error(), os);
    }
    return false;
  }
  void DescribeTo(std::ostream* os) const { *os << "is a success"; }
  void DescribeNegationTo(std::ostream* os) const { *os << "is an error"; }
};

template <class Inner>
class IsOkAndMatcher {
 public:
  explicit IsOkAndMatcher(Inner inner) : inner_(std::move(inner)) {}

  template <class R>
  // Implicit on purpose: becomes the matcher of whichever Result it checks.
  operator ::testing::Matcher<R>() const {
    return ::testing::Matcher<R>(new Impl<R>(inner_));  // the Matcher owns it
  }

 private:
  template <class R>
  class Impl final : public ::testing::MatcherInterface<R> {
   public:
    using Value = typename std::remove_cvref_t<R>::value_type;

    explicit Impl(const Inner& inner)
        : value_matcher_(::testing::SafeMatcherCast<const Value&>(inner)) {}

    bool MatchAndExplain(R result, ::testing::MatchResultListener* listener) const override {
      if (!result.has_value()) {
        explain_error(result, listener);
        return false;
      }
      *listener << "which holds " << ::testing::PrintToString(*result);
      ::testing::StringMatchResultListener inner_listener;
      const bool matched = value_matcher_.MatchAndExplain(*result, &inner_listener);
      if (!inner_listener.str().empty()) *listener << ", " << inner_listener.str();
      return matched;
    }
    void DescribeTo(std::ostream* os) const override {
      *os << "is a success whose value ";
      value_matcher_.DescribeTo(os);
    }
    void DescribeNegationTo(std::ostream* os) const override {
      *os << "is an error or a success whose value ";
      value_matcher_.DescribeNegationTo(os);
    }

   private:
    ::testing::Matcher<const Value&> value_matcher_;
  };

  Inner inner_;
};

class HasErrorKindMatcher {
 public:
  using is_gtest_matcher = void;

  explicit HasErrorKindMatcher(ErrorKind kind) : kind_(kind) {}

  template <class R>
  bool MatchAndExplain(const R& result, std::ostream* os) const {
    if (result.has_value()) {
      if (os != nullptr) *os << "which is a success";
      return false;
    }
    if (result.error().kind == kind_) return true;
    if (os != nullptr) {
      *os << "which is an error, ";
      PrintTo(result.error(), os);
    }
    return false;
  }
  void DescribeTo(std::ostream* os) const {
    *os << "is an error of kind " << error_kind_name(kind_);
  }
  void DescribeNegationTo(std::ostream* os) const {
    *os << "is a success or an error of another kind than " << error_kind_name(kind_);
  }

 private:
  ErrorKind kind_;
};

}  // namespace detail

// Matches a Result that is a success.
[[nodiscard]] inline detail::IsOkMatcher IsOk() {
  return {};
}

// Matches a Result that is a success whose value matches `inner` (a matcher or a value).
template <class Inner>
[[nodiscard]] detail::IsOkAndMatcher<Inner> IsOkAnd(Inner inner) {
  return detail::IsOkAndMatcher<Inner>(std::move(inner));
}

// Matches a Result that is an error of `kind`.
[[nodiscard]] inline detail::HasErrorKindMatcher HasErrorKind(ErrorKind kind) {
  return detail::HasErrorKindMatcher(kind);
}

}  // namespace testing
}  // namespace vorn
