#include "ui/element.h"

#include "ui/app.h"
#include "ui/view.h"
#include "ui/window.h"

namespace vorn::ui {

void Div::prepaint(Window& window, App& app) {
  window.push_dispatch_node(id_, key_context_, focus_);
  for (auto& [type, listener] : listeners_) window.on_action(type, std::move(listener));
  listeners_.clear();
  for (AnyElement& child : children_) child.prepaint(window, app);
  window.pop_dispatch_node();
}

namespace {
// A child view: rendered when the frame reaches it, so a notify of it redraws the window.
class ViewElement final : public Element {
 public:
  explicit ViewElement(AnyView view) : view_(std::move(view)) {}
  void prepaint(Window& window, App& app) override {
    window.record_view(view_.id());
    child_ = view_.render(window, app);
    child_.prepaint(window, app);
  }

 private:
  AnyView view_;
  AnyElement child_;
};
}  // namespace

AnyElement view(AnyView v) {
  return AnyElement(ViewElement(std::move(v)));
}

}  // namespace vorn::ui
