#pragma once
// Actions: named commands without data, and the process-wide registry that
// builds them by name.
//
// An action type is a unit struct named "namespace::Name". Declare one at global
// scope with VORN_UNIT_ACTION(text_input, Paste), which opens the namespace, so
// the C++ name and the action name always agree. The program registers its
// action types once at start, in its chosen order, before a key binding names
// them; registering the same type again is harmless.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.h"

namespace vorn::ui {

class Action {
 public:
  Action() = default;
  Action(const Action&) = default;
  Action& operator=(const Action&) = default;
  virtual ~Action() = default;

  // The full name, e.g. "text_input::Paste"; the same for the type and every instance.
  virtual std::string_view name() const = 0;
  // A new instance of the same action.
  [[nodiscard]] virtual std::unique_ptr<Action> clone() const = 0;
  // True exactly when `other` is of the same action type.
  [[nodiscard]] bool equals(const Action& other) const { return type() == other.type(); }
  std::type_index type() const { return std::type_index(typeid(*this)); }
};

// Base of unit actions; `Self` supplies `static constexpr std::string_view action_name`.
template <class Self>
class UnitAction : public Action {
 public:
  std::string_view name() const override { return Self::action_name; }
  std::unique_ptr<Action> clone() const override { return std::make_unique<Self>(); }
  // Builds an instance; the argument, whatever it is, is ignored.
  static std::unique_ptr<Action> build(const nlohmann::json&) { return std::make_unique<Self>(); }
};

#define VORN_UNIT_ACTION(ns, Name)                                  \
  namespace ns {                                                    \
  struct Name final : ::vorn::ui::UnitAction<Name> {                \
    static constexpr std::string_view action_name = #ns "::" #Name; \
  };                                                                \
  }                                                                 \
  static_assert(true, "")

using ActionBuilder = std::unique_ptr<Action> (*)(const nlohmann::json&);

// The registry of action types by name, in registration order. Thread-safe.
class ActionRegistry final {
 public:
  // Enters `name` with its type and builder. Ok when new or when the same type is
  // entered again (its place is kept); `invalid` when the name belongs to another type.
  [[nodiscard]] Result<void> add(std::string_view name, std::type_index type,
                                 ActionBuilder builder);
  template <class A>
  [[nodiscard]] Result<void> add() {
    return add(A::action_name, std::type_index(typeid(A)), &A::build);
  }
  // A new instance of the action named `name`, built from `arg`; `not_found` for an unknown name.
  [[nodiscard]] Result<std::unique_ptr<Action>> build(std::string_view name,
                                                      const nlohmann::json& arg) const;
  // The same with a null argument.
  [[nodiscard]] Result<std::unique_ptr<Action>> build(std::string_view name) const;
  [[nodiscard]] bool has(std::string_view name) const;
  // Every registered name, in registration order.
  [[nodiscard]] std::vector<std::string> names_in_order() const;

 private:
  struct Entry {
    std::string name;
    std::type_index type;
    ActionBuilder build;
  };
  const Entry* find(std::string_view name) const;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// The process-wide registry.
ActionRegistry& action_registry();

// Registers every listed action type in the process-wide registry, in order.
template <class... A>
[[nodiscard]] Result<void> register_actions() {
  Result<void> result;
  ((result = result ? action_registry().add<A>() : result), ...);
  return result;
}

}  // namespace vorn::ui
