// The desktop program's shared state: values registered once with the application and found by
// their type from every command and callback for the rest of the run, each behind its own lock.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "desktop/menu/menu.h"
#include "desktop/opened/opened.h"

namespace vantle::desktop::app {

// A value and the lock that guards it. Use With to read or change it.
template <class T>
class Guarded {
 public:
  explicit Guarded(T value = T{}) : value_(std::move(value)) {}
  // Runs fn with the value under the lock; the lock is held only for fn.
  template <class Fn>
  auto With(Fn&& fn) {
    std::lock_guard lock(mu_);
    return fn(value_);
  }

 private:
  std::mutex mu_;
  T value_;
};

// The queue of document paths waiting for the web client.
using Opened = opened::Opened;
// The export folder chosen in this run, if any.
struct ExportFolder {
  std::optional<std::string> path;
};
// Menu items that exist only while an editor is open (none are built on Linux).
using EditorItems = menu::EditorItems;

class SharedState {
 public:
  // Registers a value of type T; a second registration of the same type keeps the first.
  template <class T>
  std::shared_ptr<Guarded<T>> Manage(T value) {
    std::lock_guard lock(mu_);
    auto& slot = values_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<Guarded<T>>(std::move(value));
    return std::static_pointer_cast<Guarded<T>>(slot);
  }
  // Registers an object that is already owned elsewhere (the daemon), found as a T.
  template <class T>
  void ManageShared(std::shared_ptr<T> value) {
    std::lock_guard lock(mu_);
    auto& slot = values_[std::type_index(typeid(T))];
    if (!slot) slot = std::move(value);
  }
  // The registered value of this type, or null.
  template <class T>
  std::shared_ptr<Guarded<T>> Find() const {
    std::lock_guard lock(mu_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : std::static_pointer_cast<Guarded<T>>(it->second);
  }
  template <class T>
  std::shared_ptr<T> FindShared() const {
    std::lock_guard lock(mu_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }
  // Drops every value (at exit, in the order the program chooses beforehand).
  void Clear() {
    std::lock_guard lock(mu_);
    values_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace vantle::desktop::app
