/*
 * Builds SharedText values. A standalone text is copied into its own block, while TextArena packs
 * short texts into shared 64 KiB blocks. Each result holds a shared_ptr to its block, so a block
 * lives as long as any text in it.
 */
#include "base/shared_text.h"

#include <cstring>

namespace vorn {

namespace {

std::shared_ptr<char[]> make_block(std::size_t size) {
  // The characters are left uninitialized because every caller overwrites them with memcpy.
  return std::make_shared_for_overwrite<char[]>(size);
}

}  // namespace

SharedText::SharedText(std::string_view text) {
  if (text.empty()) return;
  auto block = make_block(text.size());
  std::memcpy(block.get(), text.data(), text.size());
  text_ = std::string_view(block.get(), text.size());
  owner_ = std::move(block);
}

SharedText TextArena::add(std::string_view text) {
  if (text.empty()) return {};
  // Texts over a quarter block (16384 bytes) bypass the arena.
  if (text.size() > kBlockSize / 4) return SharedText(text);  // large texts get their own block
  // A fresh block replaces block_ when the rest does not fit; older texts keep the old block
  // alive.
  if (capacity_ - used_ < text.size()) {
    block_ = make_block(kBlockSize);
    used_ = 0;
    capacity_ = kBlockSize;
  }
  char* at = block_.get() + used_;
  std::memcpy(at, text.data(), text.size());
  used_ += text.size();
  return SharedText(block_, std::string_view(at, text.size()));
}

}  // namespace vorn
