// Memory that runs out while a book loads and saves: every allocation of a load, a change
// and a save is made to fail in turn, the first, the second, ... up to the last, through
// libxml2's allocator (xmlMemSetup) and through operator new, replaced in this executable
// alone. Each run must end in a report or an exception, never a crash; the file on disk
// must be the book as it was or the book as saved, whole, with nothing left beside it; and
// the leak check at the end of the run (AddressSanitizer) must find nothing.
#include <gtest/gtest.h>
#include <libxml/xmlmemory.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "store/phone_book.h"
#include "store_fixture.h"

namespace {

// -1: nothing fails; else the number of allocations left to succeed before one fails. Once
// one has failed the rest succeed, as after a moment of pressure.
long g_left = -1;
long g_made = 0;  // allocations made while counting

bool failsNow() {
  ++g_made;
  if (g_left < 0) return false;
  if (g_left == 0) {
    g_left = -1;
    return true;
  }
  --g_left;
  return false;
}

void* failingMalloc(std::size_t n) { return failsNow() ? nullptr : std::malloc(n); }
void* failingRealloc(void* p, std::size_t n) { return failsNow() ? nullptr : std::realloc(p, n); }
char* failingStrdup(const char* s) {
  if (failsNow()) return nullptr;
  return ::strdup(s);
}

// libxml2 takes its allocator before it first allocates: before main.
const bool g_libxmlAllocator = [] {
  return xmlMemSetup(std::free, failingMalloc, failingRealloc, failingStrdup) == 0;
}();

}  // namespace

void* operator new(std::size_t n) {
  void* p = failsNow() ? nullptr : std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return failsNow() ? nullptr : std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
  return ::operator new(n, t);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

store::record::Content changed() {
  store::record::Content c;
  c[store::record::Field::Nick] = "новый";
  c[store::record::Field::Family] = "Петров";
  c.emails = {"p@example.org"};
  c.phones = {{"+7 000", "дом"}};
  return c;
}

// A load, a replace, an append and a save of the book at `path`, as the window makes them.
// Returns what stopped it, or "" when it ran through.
std::string loadChangeSave(const std::string& path) {
  try {
    store::PhoneBook book;
    if (!book.load(path)) return "load: " + book.parseError().reason;
    book.replaceRecord(0, changed());
    book.appendRecord(changed());
    book.save(path);
    return "";
  } catch (const std::bad_alloc&) {
    return "bad_alloc";
  } catch (const std::exception& e) {
    return std::string("failure: ") + e.what();
  }
}

struct Book {
  const char* name;
  std::string bytes;
};

TEST(FailingAllocator, EveryFailedAllocationOfALoadAndSaveLeavesTheFileWhole) {
  ASSERT_TRUE(g_libxmlAllocator);
  const std::string user = cp1251(
      "<user><groupname>Друзья</groupname><nick>ник</nick><family>Иванов</family>"
      "<name>Иван</name><lastname>Иванович</lastname><sex>м</sex><birthday/><icq/>"
      "<adress/><emails><mail0>i@example.org</mail0></emails><phonenumbers>"
      "<phone0>123</phone0><disc0>раб</disc0></phonenumbers></user>");
  const std::vector<Book> books = {
      // The program's own: streamed, saved by splicing.
      {"Windows-1251", "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n  " + user +
                           "\n  " + user + "\n</parent>\n"},
      // A book in another encoding: read through its tree and written whole.
      {"ISO-8859-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><parent><user><nick>caf\xE9"
       "</nick></user></parent>"},
  };
  for (const Book& b : books) {
    SCOPED_TRACE(b.name);
    TempDir dir;
    const std::string path = (dir.path() / "book.xml").string();
    writeFile(path, b.bytes);
    // A first run readies the libraries (libxml2's tables) and gives the saved bytes.
    ASSERT_EQ(loadChangeSave(path), "");
    const std::string saved = readFile(path);
    writeFile(path, b.bytes);
    g_made = 0;
    ASSERT_EQ(loadChangeSave(path), "");
    const long total = g_made;
    ASSERT_GT(total, 10);
    int stopped = 0;
    for (long n = 0; n < total; ++n) {
      writeFile(path, b.bytes);
      g_left = n;
      const std::string outcome = loadChangeSave(path);
      const bool failed = g_left < 0;
      g_left = -1;
      if (!outcome.empty()) ++stopped;
      const std::string now = readFile(path);
      if (now != b.bytes && now != saved)
        ADD_FAILURE() << "allocation " << n << " (" << outcome << ") left the file:\n" << now;
      if (!failed) ADD_FAILURE() << "allocation " << n << " was never made";
      std::vector<std::string> left;
      for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename() != "book.xml") left.push_back(e.path().filename().string());
      if (!left.empty())
        ADD_FAILURE() << "allocation " << n << " left " << left.front() << " beside the book";
    }
    // Most failures stop the run; a few fall where a failure is survived (a cache not filled).
    EXPECT_GT(stopped, total / 2) << b.name << ": " << total << " allocations";
  }
}

}  // namespace
