#pragma once

#include <stdexcept>
#include <string>

namespace text {

// The one root type of every failure the program raises. Its what() is exactly the
// text the user reads in the error box; the failure boundary of the window shows it.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace text
