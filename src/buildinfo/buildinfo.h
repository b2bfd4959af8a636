// The program's version text. It reads "dev" until the entry point stores the build's version.
#pragma once

#include <string>
#include <string_view>

namespace vantle::buildinfo {

std::string Version();
void SetVersion(std::string_view v);

}  // namespace vantle::buildinfo
