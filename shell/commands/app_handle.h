#pragma once

#include <expected>
#include <memory>

#include "shell/base/error.h"
#include "shell/base/package_info.h"
#include "shell/commands/state.h"
#include "shell/permissions/capability.h"

namespace shell {

// What a command may ask of the running application.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  [[nodiscard]] virtual const PackageInfo& package_info() const = 0;
  [[nodiscard]] virtual const StateRegistry& states() const = 0;
  // Resolves the capability and appends its grants, under the authority's lock.
  [[nodiscard]] virtual std::expected<void, Error> add_capability(const Capability& capability) = 0;
  // Cleans up, starts this executable again with the same arguments and ends the process.
  virtual void restart() = 0;

  template <class T>
  [[nodiscard]] std::shared_ptr<T> state() const {
    return states().get<T>();
  }
};

}  // namespace shell
