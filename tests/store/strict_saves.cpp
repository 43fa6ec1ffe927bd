// Every book a save writes in these tests is read again by a second, strict XML reader
// (tests/support/strict_xml.h), whichever test made it. A save ends in rename() of its
// temporary file over the book; the tests are linked with that call wrapped
// (-Wl,--wrap=rename), so each new book is read just before it takes the book's place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/safe_file.h"
#include "tests/support/strict_xml.h"

extern "C" int __real_rename(const char* from, const char* to);

namespace {

// A forked child cannot fail the test it runs in; it ends with this status instead, which
// no test expects of it.
constexpr int kNotWellFormedExit = 86;
const pid_t kTestProcess = ::getpid();

// The tests of the file replacing itself write any bytes, not books.
bool writesBooks() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test == nullptr || std::string_view(test->test_suite_name()) != "SafeFile";
}

// The whole file, read at once.
std::string contentOf(const char* path) {
  std::string out;
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return out;
  char chunk[1 << 16];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) out.append(chunk, n);
  std::fclose(f);
  return out;
}

}  // namespace

extern "C" int __wrap_rename(const char* from, const char* to) {
  const std::string_view name =
      std::string_view(from).substr(std::string_view(from).rfind('/') + 1);
  if (store::isTemporaryName(to, name) && writesBooks()) {
    const std::string error = test_support::strictXmlError(contentOf(from));
    if (!error.empty()) {
      if (::getpid() != kTestProcess) {
        std::fprintf(stderr, "the book saved to %s is not well-formed XML: %s\n", to,
                     error.c_str());
        std::_Exit(kNotWellFormedExit);
      }
      ADD_FAILURE() << "the book saved to " << to << " is not well-formed XML: " << error;
    }
  }
  return __real_rename(from, to);
}
