// Lays out the trees of testdata/flex_trees.txt, whose boxes a browser engine
// gave (tools/layout-diff/generate.py writes the file), and compares every box.

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ui/layout.h"

namespace vorn::ui {
namespace {

// One fixture node. parent indexes the tree's nodes and is empty for the root. style_text is kept
// only for failure messages, and expected is the browser's border box.
struct TreeNode {
  std::optional<std::size_t> parent;
  std::string style_text;
  Style style;
  Bounds expected;
};

// available is the size offered to the root (node 0). A tree with a deviation is read but skipped
// by the test.
struct Tree {
  std::string name;
  Size available;
  std::optional<std::string> deviation;
  std::vector<TreeNode> nodes;
};

// Every piece is kept, empty ones too: "a,,b" gives "a", "", "b", and empty text gives one empty
// string. On the last piece, at is npos, so substr takes the rest.
std::vector<std::string> split(std::string_view text, char by) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(by, start);
    parts.emplace_back(text.substr(start, at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// strtof reads the leading number and ignores what follows. Text with no number gives 0.
float number(const std::string& text) {
  return std::strtof(text.c_str(), nullptr);
}

// "auto" or "a", "12" (px) or "50%".
Length length(const std::string& text) {
  if (text == "auto" || text == "a") return auto_length();
  // "50%" drops the sign and becomes percent(50).
  if (text.ends_with('%')) return percent(number(text.substr(0, text.size() - 1)));
  return px(number(text));
}

// Exactly four comma-separated lengths; at() throws if fewer are given.
Edges<Length> length_edges(const std::string& text) {
  std::vector<std::string> v = split(text, ',');
  return Edges<Length>{length(v.at(0)), length(v.at(1)), length(v.at(2)), length(v.at(3))};
}

// Anything unrecognised, "stretch" included, maps to stretch.
AlignItems alignment(const std::string& text) {
  if (text == "start") return AlignItems::start;
  if (text == "end") return AlignItems::end;
  if (text == "center") return AlignItems::center;
  return AlignItems::stretch;
}

// Anything unrecognised maps to start.
JustifyContent justification(const std::string& text) {
  if (text == "end") return JustifyContent::end;
  if (text == "center") return JustifyContent::center;
  if (text == "between") return JustifyContent::space_between;
  if (text == "around") return JustifyContent::space_around;
  return JustifyContent::start;
}

// The style words of the fixture, as generate.py turns them into CSS.
Style parse_style(const std::vector<std::string>& words) {
  Style s;
  for (const std::string& word : words) {
    // A flag word with no '=' leaves eq at npos. key is then the whole word and, since npos + 1
    // wraps to 0, so is value; the flag branches ignore it.
    std::size_t eq = word.find('=');
    std::string key = word.substr(0, eq), value = word.substr(eq + 1);
    if (key == "dir") {
      s.direction = value == "column" ? FlexDirection::column : FlexDirection::row;
    } else if (key == "wrap") {
      s.wrap = FlexWrap::wrap;
    } else if (key == "ai") {
      s.align_items = alignment(value);
    } else if (key == "as") {
      s.align_self = alignment(value);
    } else if (key == "jc") {
      s.justify = justification(value);
    } else if (key == "grow") {
      s.grow = number(value);
    } else if (key == "shrink") {
      s.shrink = number(value);
    } else if (key == "basis") {
      s.basis = length(value);
    } else if (key == "w") {
      s.width = length(value);
    } else if (key == "h") {
      s.height = length(value);
    } else if (key == "minw") {
      s.min_width = length(value);
    } else if (key == "minh") {
      s.min_height = length(value);
    } else if (key == "maxw") {
      s.max_width = length(value);
    } else if (key == "maxh") {
      s.max_height = length(value);
    } else if (key == "p") {
      s.padding = length_edges(value);
    } else if (key == "m") {
      s.margin = length_edges(value);
    } else if (key == "bw") {
      std::vector<std::string> v = split(value, ',');
      s.border_widths = {number(v.at(0)), number(v.at(1)), number(v.at(2)), number(v.at(3))};
    } else if (key == "gap") {
      std::vector<std::string> v = split(value, ',');
      s.gap_size = Size{number(v.at(0)), number(v.at(1))};
    } else if (key == "pos") {
      s.position = Position::absolute;
    } else if (key == "inset") {
      s.inset = length_edges(value);
    } else if (key == "ov") {
      s.overflow_x = s.overflow_y = Overflow::hidden;
    } else {
      ADD_FAILURE() << "unknown style word " << word;
    }
  }
  return s;
}

// Line kinds: "tree name width height", "deviation text", and "node index parent style-words @ x y
// width height". The node's own index w[1] is not read, so nodes are numbered in file order.
std::vector<Tree> read_trees(const std::string& path) {
  std::ifstream in(path);
  // EXPECT rather than ASSERT: an unreadable file yields no trees, and the test's count check then
  // fails.
  EXPECT_TRUE(in) << "cannot read " << path;
  std::vector<Tree> trees;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.starts_with('#') || line == "end") continue;
    std::vector<std::string> w = split(line, ' ');
    if (w[0] == "tree") {
      trees.push_back(Tree{w.at(1), Size{number(w.at(2)), number(w.at(3))}, {}, {}});
    } else if (w[0] == "deviation") {
      // substr(10) skips "deviation" and its space. A tree line must come before.
      trees.back().deviation = line.substr(10);
    } else if (w[0] == "node") {
      TreeNode n;
      // "-" marks the root, which has no parent.
      if (w.at(2) != "-") n.parent = std::stoul(w[2]);
      std::size_t at = 3;
      std::vector<std::string> style;
      while (w.at(at) != "@") style.push_back(w[at++]);
      for (const std::string& word : style)
        n.style_text += (n.style_text.empty() ? "" : " ") + word;
      n.style = parse_style(style);
      n.expected = Bounds{Point{number(w.at(at + 1)), number(w.at(at + 2))},
                          Size{number(w.at(at + 3)), number(w.at(at + 4))}};
      trees.back().nodes.push_back(std::move(n));
    }
  }
  return trees;
}

// Our engine's box for each node; the root fills the available width and
// takes its content's height, as a block's flex child does.
std::vector<Bounds> lay_out(const Tree& tree) {
  LayoutEngine engine;
  std::vector<LayoutId> ids(tree.nodes.size());
  // Built from the last node back, so every child's id exists before its parent is added. This
  // needs each child to come after its parent in the file. Children are gathered in index order,
  // which keeps sibling order.
  for (std::size_t i = tree.nodes.size(); i-- > 0;) {
    std::vector<LayoutId> children;
    for (std::size_t c = i + 1; c < tree.nodes.size(); ++c) {
      if (tree.nodes[c].parent == i) children.push_back(ids[c]);
    }
    ids[i] = engine.add_node(tree.nodes[i].style, children);
  }
  // Fill width and fit_content height match a block's flex child, as the browser gave it.
  engine.compute(ids[0], tree.available, Point{}, LayoutEngine::AutoSize::fill,
                 LayoutEngine::AutoSize::fit_content);
  std::vector<Bounds> boxes;
  // Boxes are indexed like tree.nodes, so node i pairs with expected i.
  for (LayoutId id : ids) boxes.push_back(engine.bounds(id));
  return boxes;
}

bool near(const Bounds& a, const Bounds& b) {
  constexpr float kTolerance = 0.5f;
  return std::abs(a.origin.x - b.origin.x) <= kTolerance &&
         std::abs(a.origin.y - b.origin.y) <= kTolerance &&
         std::abs(a.size.width - b.size.width) <= kTolerance &&
         std::abs(a.size.height - b.size.height) <= kTolerance;
}

std::string describe(const Bounds& b) {
  std::ostringstream out;
  out << "[" << b.origin.x << ", " << b.origin.y << ", " << b.size.width << ", " << b.size.height
      << "]";
  return out.str();
}

TEST(LayoutDiffTest, EveryBoxAgreesWithTheBrowserEngine) {
  std::vector<Tree> trees = read_trees(VORN_FLEX_TREES);
  // The count check catches a missing or truncated fixture, which would otherwise pass with few
  // trees.
  ASSERT_GE(trees.size(), 500u);
  for (const Tree& tree : trees) {
    // A deviation is where the engine differs from CSS on purpose (layout.h).
    if (tree.deviation) continue;
    std::vector<Bounds> boxes = lay_out(tree);
    std::ostringstream differences;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      // Every differing node is collected rather than stopping at the first. Each tree then
      // reports one failure that lists them all.
      if (near(boxes[i], tree.nodes[i].expected)) continue;
      differences << "\n  node " << i << " (" << tree.nodes[i].style_text << "): ours "
                  << describe(boxes[i]) << ", browser " << describe(tree.nodes[i].expected);
    }
    EXPECT_TRUE(differences.str().empty()) << "tree " << tree.name << differences.str();
  }
}

}  // namespace
}  // namespace vorn::ui
