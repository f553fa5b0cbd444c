#pragma once
// Immutable text shared cheaply between results and the views that show them.

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// A read-only piece of UTF-8 text with shared ownership: copying it copies a
// reference, never the characters. Empty when default-constructed.
class SharedText final {
 public:
  SharedText() = default;
  // Copies `text` into a block of its own.
  explicit SharedText(std::string_view text);

  [[nodiscard]] std::string_view view() const { return text_; }
  operator std::string_view() const { return text_; }
  [[nodiscard]] std::string str() const { return std::string(text_); }
  [[nodiscard]] bool empty() const { return text_.empty(); }
  [[nodiscard]] std::size_t size() const { return text_.size(); }

  friend bool operator==(const SharedText& a, const SharedText& b) { return a.text_ == b.text_; }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.text_ == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.text_; }

 private:
  friend class TextArena;
  SharedText(std::shared_ptr<const char[]> owner, std::string_view text)
      : owner_(std::move(owner)), text_(text) {}

  std::shared_ptr<const char[]> owner_;
  std::string_view text_;
};

// Makes many SharedTexts that share a few large blocks, for results of
// thousands of rows: one allocation per block instead of one per text.
class TextArena final {
 public:
  [[nodiscard]] SharedText add(std::string_view text);

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;

  std::shared_ptr<char[]> block_;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace vorn
