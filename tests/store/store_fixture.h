#pragma once

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "text/windows1251.h"

using TempDir = test_support::TempFolder;
using test_support::ChildResult;
using test_support::kSkipExit;
using test_support::readFile;
using test_support::runInChild;
using test_support::writeFile;

// Windows-1251 bytes of a UTF-8 text.
inline std::string cp1251(const std::string& utf8) { return text::windows1251::fromUtf8(utf8); }
