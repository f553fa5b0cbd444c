#include "ui/window.h"

#include <algorithm>
#include <cassert>

#include "ui/app.h"

namespace vorn::ui {

bool FocusHandle::is_focused(const Window& window) const {
  return window.focused() == id_;
}

bool FocusHandle::contains_focused(const Window& window) const {
  return window.focus_is_within(id_);
}

void FocusHandle::focus(Window& window) const {
  window.focus(*this);
}

Window::Window(App& app, WindowId id, WindowOptions options,
               std::unique_ptr<PlatformWindow> platform)
    : app_(app), id_(id), options_(std::move(options)), platform_(std::move(platform)) {}

Window::~Window() = default;

void Window::focus(const FocusHandle& handle) {
  if (focused_ == handle.id()) return;
  focused_ = handle.id();
  refresh();
}

void Window::blur() {
  if (!focused_) return;
  focused_.reset();
  refresh();
}

bool Window::is_active() const {
  return platform_->is_active();
}

std::optional<std::size_t> Window::node_of(FocusId id) const {
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].focus == id) return i;
  }
  return std::nullopt;
}

std::vector<std::size_t> Window::focus_chain() const {
  std::vector<std::size_t> chain;
  if (nodes_.empty()) return chain;
  std::optional<std::size_t> at;
  if (focused_) at = node_of(*focused_);
  if (!at) return {0};  // focus not in the frame: dispatch from the root
  for (std::optional<std::size_t> n = at; n; n = nodes_[*n].parent) chain.push_back(*n);
  return chain;
}

std::vector<std::string> Window::key_context_path() const {
  std::vector<std::string> path;
  auto chain = focus_chain();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (nodes_[*it].key_context) path.push_back(*nodes_[*it].key_context);
  }
  return path;
}

bool Window::is_in_frame(FocusId id) const {
  return node_of(id).has_value();
}

bool Window::focus_is_within(FocusId id) const {
  if (!focused_) return false;
  if (*focused_ == id) return true;
  auto target = node_of(id);
  auto at = node_of(*focused_);
  if (!target || !at) return false;
  for (std::optional<std::size_t> n = at; n; n = nodes_[*n].parent) {
    if (*n == *target) return true;
  }
  return false;
}

bool Window::has_element(const ElementId& id) const {
  return std::any_of(nodes_.begin(), nodes_.end(),
                     [&](const DispatchNode& n) { return n.id == id; });
}

bool Window::dispatch_to_elements(const Action& action) {
  for (std::size_t n : focus_chain()) {
    for (const auto& [type, listener] : nodes_[n].listeners) {
      if (type != action.type()) continue;
      ActionListener call = listener;  // the tree is kept for the whole frame; a copy costs little
      call(action, *this, app_);
      return true;
    }
  }
  return false;
}

// --- Commands ------------------------------------------------------------------------

void Window::remove_window() {
  app_.queue_remove_window(id_);
}
void Window::activate() {
  platform_->activate();
}
void Window::zoom() {
  platform_->toggle_zoom();
}
void Window::titlebar_double_click() {
  platform_->titlebar_double_click();
}
bool Window::is_zoomed() const {
  return platform_->is_zoomed();
}
Bounds Window::bounds() const {
  return platform_->bounds();
}
Size Window::content_size() const {
  return platform_->bounds().size;
}
void Window::set_content_size(Size size) {
  platform_->set_content_size(size);
}
void Window::set_content_size_limits(std::optional<Size> min, std::optional<Size> max) {
  platform_->set_content_size_limits(min, max);
}
void Window::start_window_move() {
  platform_->start_move();
}
void Window::set_title(std::string_view title) {
  platform_->set_title(title);
}
void Window::set_always_on_top(bool on) {
  platform_->set_always_on_top(on);
}
void Window::set_sticky(bool on) {
  platform_->set_sticky(on);
}
void Window::set_buttons_hidden(bool hidden) {
  platform_->set_buttons_hidden(hidden);
}
bool Window::show_character_palette() {
  return platform_->show_character_palette();
}

// --- Frames ------------------------------------------------------------------------------

void Window::push_dispatch_node(const std::optional<ElementId>& id,
                                const std::optional<std::string>& key_context,
                                std::optional<FocusId> focus) {
  std::optional<std::size_t> parent;
  if (!stack_.empty()) parent = stack_.back();
  nodes_.push_back(DispatchNode{parent, id, key_context, focus, {}});
  stack_.push_back(nodes_.size() - 1);
}

void Window::on_action(std::type_index type, ActionListener listener) {
  assert(!stack_.empty() && "action listeners belong to an element");
  if (stack_.empty()) return;
  nodes_[stack_.back()].listeners.emplace_back(type, std::move(listener));
}

void Window::pop_dispatch_node() {
  assert(!stack_.empty());
  if (!stack_.empty()) stack_.pop_back();
}

void Window::handle_input(const FocusHandle& focus, std::unique_ptr<InputHandler> handler) {
  input_handlers_.emplace_back(focus.id(), std::move(handler));
}

InputHandler* Window::focused_input_handler() {
  if (!focused_) return nullptr;
  for (auto& [focus, handler] : input_handlers_) {
    if (focus == *focused_) return handler.get();
  }
  return nullptr;
}

void Window::draw() {
  input_handlers_.clear();
  nodes_.clear();
  stack_.clear();
  rendered_.clear();
  dirty_ = false;
  ++frames_;
  if (!root_) return;
  AnyElement root = view(*root_);
  root.prepaint(*this, app_);
  assert(stack_.empty() && "every element pops what it pushes");
}

}  // namespace vorn::ui
