#pragma once

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

using TempDir = test_support::TempFolder;
using test_support::ChildResult;
using test_support::kSkipExit;
using test_support::readFile;
using test_support::runInChild;
using test_support::writeFile;

// Windows-1251 bytes of a UTF-8 text made of ASCII and Russian letters only.
inline std::string cp1251(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
    if (cp == 0x401)
      out += '\xA8';
    else if (cp == 0x451)
      out += '\xB8';
    else
      out += static_cast<char>(0xC0 + (cp - 0x410));
  }
  return out;
}
