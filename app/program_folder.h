#pragma once

#include <string>

namespace app {

// The folder of the running executable (without a trailing separator), whatever the
// working folder: config.ini and lang.ini live there.
std::string programFolder();

}  // namespace app
