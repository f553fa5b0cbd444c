/*
 * Checks that Guarded keeps a callback's changes and hands back its return value, that take()
 * leaves a value-initialised T (nullopt for an optional) and that increments from four threads all
 * survive.
 */
#include "base/guarded.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vorn {
namespace {

TEST(Guarded, WithReturnsWhatTheCallbackReturnsAndKeepsItsChanges) {
  Guarded<std::vector<int>> values;
  values.with([](std::vector<int>& v) { v.push_back(1); });
  const std::size_t size = values.with([](std::vector<int>& v) {
    v.push_back(2);
    return v.size();
  });
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(values.get(), (std::vector<int>{1, 2}));
}

TEST(Guarded, TakeLeavesAnEmptyValue) {
  Guarded<std::optional<std::string>> text(std::string("words"));
  EXPECT_EQ(text.take(), "words");
  EXPECT_EQ(text.take(), std::nullopt);
  text.set("again");
  EXPECT_EQ(text.get(), "again");
}

TEST(Guarded, ConcurrentUpdatesAreNeverLost) {
  Guarded<int> count;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10'000; ++i) count.with([](int& c) { ++c; });
    });
  }
  for (auto& thread : threads) thread.join();
  // 4 threads times 10,000 increments each; a single lost update would leave the count below
  // 40,000.
  EXPECT_EQ(count.get(), 40'000);
}

}  // namespace
}  // namespace vorn
