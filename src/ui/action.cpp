/*
 * Keeps a registry of action names, each mapped to a type and a builder, in a vector kept in
 * registration order and guarded by one mutex. Every public method locks the mutex and then uses
 * the unlocked find helper. build copies the builder pointer while holding the lock and calls it
 * only after releasing it.
 */
#include "ui/action.h"

#include <nlohmann/json.hpp>

#include "base/strings.h"

namespace vorn::ui {

// Linear scan; the caller must hold mutex_. The returned pointer refers into entries_ and is valid
// only while that lock is held.
const ActionRegistry::Entry* ActionRegistry::find(std::string_view name) const {
  for (const Entry& e : entries_) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

Result<void> ActionRegistry::add(std::string_view name, std::type_index type,
                                 ActionBuilder builder) {
  std::lock_guard lock(mutex_);
  if (const Entry* e = find(name)) {
    // The same type registered again is accepted and keeps its original place. A different type
    // under the same name is rejected.
    if (e->type == type) return {};
    return fail(ErrorKind::invalid, 0, str_cat("action name taken by another type: ", name));
  }
  entries_.push_back(Entry{std::string(name), type, builder});
  return {};
}

Result<std::unique_ptr<Action>> ActionRegistry::build(std::string_view name,
                                                      const nlohmann::json& arg) const {
  ActionBuilder builder = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (const Entry* e = find(name)) builder = e->build;
  }
  if (!builder) return fail(ErrorKind::not_found, 0, str_cat("no action named ", name));
  // Called after the lock is released, so a builder may use the registry without deadlocking on
  // the non-recursive mutex.
  return builder(arg);
}

Result<std::unique_ptr<Action>> ActionRegistry::build(std::string_view name) const {
  // A default-constructed nlohmann::json is null.
  return build(name, nlohmann::json());
}

bool ActionRegistry::has(std::string_view name) const {
  std::lock_guard lock(mutex_);
  return find(name) != nullptr;
}

std::vector<std::string> ActionRegistry::names_in_order() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const Entry& e : entries_) names.push_back(e.name);
  return names;
}

ActionRegistry& action_registry() {
  // A function-local static, constructed once on first call; C++ makes that initialisation
  // thread-safe.
  static ActionRegistry registry;
  return registry;
}

}  // namespace vorn::ui
