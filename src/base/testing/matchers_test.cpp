/*
 * Exercises the Result matchers on three fixtures: an int success, a void success and an int
 * error. It checks which results each matcher accepts and rejects, and the exact text a failed
 * expectation would print.
 */
#include "base/testing/matchers.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using ::testing::Gt;
using testing::HasErrorKind;
using ::testing::HasSubstr;
using testing::IsOk;
using testing::IsOkAnd;
using ::testing::Not;

Result<int> three() {
  return 3;
}
Result<void> done() {
  return {};
}
Result<int> busy() {
  // Every expected failure text below is built from this kind, native code 5 and message: "sqlite
  // (5): database is locked".
  return fail(ErrorKind::sqlite, 5, "database is locked");
}

// What a failed expectation would print after "Actual: …".
template <class M, class R>
std::string explanation(const M& matcher, const R& result) {
  ::testing::StringMatchResultListener listener;
  (void)::testing::ExplainMatchResult(matcher, result, &listener);
  // The match outcome is discarded; only the explanation text is compared.
  return listener.str();
}

TEST(ResultMatchers, MatchSuccessesValuesAndErrorKinds) {
  EXPECT_THAT(three(), IsOk());
  EXPECT_THAT(done(), IsOk());
  EXPECT_THAT(busy(), Not(IsOk()));
  EXPECT_THAT(three(), IsOkAnd(3));
  EXPECT_THAT(three(), IsOkAnd(Gt(2)));
  EXPECT_THAT(three(), Not(IsOkAnd(4)));
  EXPECT_THAT(busy(), Not(IsOkAnd(3)));
  EXPECT_THAT(busy(), HasErrorKind(ErrorKind::sqlite));
  EXPECT_THAT(busy(), Not(HasErrorKind(ErrorKind::io)));
  EXPECT_THAT(three(), Not(HasErrorKind(ErrorKind::sqlite)));
}

TEST(ResultMatchers, AFailureShowsTheErrorsKindCodeAndMessage) {
  EXPECT_EQ(explanation(IsOk(), busy()), "which is an error, sqlite (5): database is locked");
  // IsOkAndMatcher has no MatchAndExplain of its own, only a conversion to Matcher<R>, so it is
  // converted here to the type the result is checked as.
  EXPECT_EQ(explanation(::testing::Matcher<const Result<int>&>(IsOkAnd(3)), busy()),
            "which is an error, sqlite (5): database is locked");
  // A wrong kind prints the whole error, so only the message is looked for.
  EXPECT_THAT(explanation(HasErrorKind(ErrorKind::io), busy()), HasSubstr("database is locked"));
  EXPECT_EQ(::testing::PrintToString(busy()), "an error, sqlite (5): database is locked");
  EXPECT_EQ(::testing::PrintToString(three()), "a success holding 3");
  // The description joins the matcher's own text with the inner equality matcher's text.
  EXPECT_EQ(::testing::DescribeMatcher<Result<int>>(IsOkAnd(3)),
            "is a success whose value is equal to 3");
}

}  // namespace
}  // namespace vorn
