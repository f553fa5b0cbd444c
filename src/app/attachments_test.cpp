/*
 * Unit tests for the path comparison and pending-list helpers, outside any app. Each test starts
 * and ends with an empty staged-image list, so images staged by one test cannot leak into another.
 */
#include "app/attachments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/process_values.h"
#include "base/testing/test_env.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(SamePath, ComparesComponentByComponent) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"/tmp/a.png", "/tmp/a.png", true},         {"/tmp//a.png", "/tmp/a.png", true},
      {"/tmp/./a.png", "/tmp/a.png", true},       {"/tmp/a.png/", "/tmp/a.png", true},
      {"/tmp/../tmp/a.png", "/tmp/a.png", false},  // ".." may cross a link
      {"tmp/a.png", "/tmp/a.png", false},         {"/tmp/A.png", "/tmp/a.png", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " " << c.b;
}

class PendingAttachmentsTest : public ::testing::Test {
 protected:
  // Clears anything staged before the test, so each test starts from an empty list.
  void SetUp() override { (void)take_staged_images(); }
  void TearDown() override { (void)take_staged_images(); }
  std::string file(const std::string& name) {
    return vorn::testing::write_file(dir_ / name, "x").string();
  }
  fs::path dir_ = vorn::testing::make_temp_dir("attach");
};

TEST_F(PendingAttachmentsTest, OnlyExistingRegularFilesOnce) {
  std::string photo = file("photo.JPG");
  std::string notes = file("notes.pdf");
  fs::create_symlink(photo, dir_ / "link.jpg");
  fs::create_symlink(dir_ / "gone", dir_ / "dangling");
  fs::create_directory(dir_ / "folder");
  const std::string d = dir_.string();

  std::vector<std::string> pending;
  const std::vector<std::string> first = {photo, d + "/missing.png", d + "/folder", d + "/dangling",
                                          d + "//photo.JPG"};
  EXPECT_EQ(add_pending_attachments(pending, first), 1u);
  EXPECT_THAT(pending, ElementsAre(photo));

  // A link to a file enters (under its own path); the same file again does not.
  const std::vector<std::string> second = {d + "/./photo.JPG", notes, d + "/link.jpg", notes};
  EXPECT_EQ(add_pending_attachments(pending, second), 2u);
  EXPECT_THAT(pending, ElementsAre(photo, notes, d + "/link.jpg"));
}

TEST_F(PendingAttachmentsTest, StagedDrawingsAreTakenWhole) {
  std::string drawing = file("drawing-1.png");
  stage_image(drawing);
  // This staged path does not exist on disk.
  stage_image(dir_.string() + "/drawing-2.png");  // removed before the tick
  stage_image(drawing);
  // A trailing slash still matches `drawing` by components, so the staged drawing counts as
  // already pending.
  std::vector<std::string> pending = {drawing + "/"};
  // Nothing is added, but the staged list is still emptied.
  EXPECT_EQ(add_staged_images(pending), 0u);
  EXPECT_THAT(take_staged_images(), IsEmpty());
  pending.clear();
  stage_image(drawing);
  EXPECT_EQ(add_staged_images(pending), 1u);
  EXPECT_THAT(pending, ElementsAre(drawing));
}

}  // namespace
}  // namespace vorn::app
