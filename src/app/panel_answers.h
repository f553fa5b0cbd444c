#pragma once
// The save and open panels answer whenever the user is done, perhaps while
// the main view is in an update: their answers reach the view through an
// update of their own, and are dropped when the view is gone.

#include <functional>
#include <utility>

#include "app/vorn.h"

namespace vorn::app {

// A panel answer that runs `on_answer(Vorn&, Answer, Vorn::Context&)` once no
// update runs, if the view still lives.
template <class Answer, class F>
[[nodiscard]] std::function<void(Answer)> answer_in_update(Vorn::Context& cx, F on_answer) {
  return [&app = cx.app(), weak = cx.weak(), on_answer](Answer answer) {
    app.defer([weak, on_answer, answer = std::move(answer)](ui::App& a) mutable {
      (void)weak.update(a, [&](Vorn& v, Vorn::Context& c) { on_answer(v, std::move(answer), c); });
    });
  };
}

}  // namespace vorn::app
