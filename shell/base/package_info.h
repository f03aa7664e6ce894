/*
 * Groups a package's descriptive texts, with its version held as a parsed SemVer.
 */
#pragma once

#include <string>

#include "shell/base/semver.h"

namespace shell {

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

}  // namespace shell
