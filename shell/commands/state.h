#pragma once

#include <map>
#include <memory>
#include <typeindex>

namespace shell {

// Shared state of the application, at most one value per type.
class StateRegistry {
 public:
  // True when no value of this type was registered before; otherwise the new value is dropped.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  template <class T>
  [[nodiscard]] std::shared_ptr<T> get() const {
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace shell
