/*
 * Checks that the reload flag reads true once per set, and that paths staged on another thread
 * come back in push order and leave the queue empty.
 */
#include "base/process_values.h"

#include <gtest/gtest.h>

#include <thread>

namespace vorn {
namespace {

TEST(ProcessValues, ReloadFlagIsTakenOnce) {
  set_reload_flag();
  EXPECT_TRUE(take_reload_flag());
  EXPECT_FALSE(take_reload_flag());
}

TEST(ProcessValues, StagedImagesDrainInOrderAcrossThreads) {
  std::thread writer([] {
    for (int i = 0; i < 100; ++i) stage_image("/s/" + std::to_string(i) + ".png");
  });
  // Joining first means all 100 pushes have finished before the take.
  writer.join();
  auto taken = take_staged_images();
  ASSERT_EQ(taken.size(), 100u);
  EXPECT_EQ(taken.front(), "/s/0.png");
  EXPECT_EQ(taken.back(), "/s/99.png");
  EXPECT_TRUE(take_staged_images().empty());
}

}  // namespace
}  // namespace vorn
