#pragma once

#include <new>
#include <stdexcept>
#include <string>

namespace text {

// The one root type of every failure the program raises. Its what() is exactly the
// text the user reads in the error box; the failure boundary of the window shows it.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the user reads for a failure `e` at a boundary: its what(), but `outOfMemory` for
// memory running out, whose what() ("std::bad_alloc") says nothing to a user.
inline const char* failureText(const std::exception& e, const char* outOfMemory) noexcept {
  return dynamic_cast<const std::bad_alloc*>(&e) != nullptr ? outOfMemory : e.what();
}

}  // namespace text
