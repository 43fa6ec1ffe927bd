#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "store/phone_book.h"
#include "store/safe_file.h"
#include "store/xml.h"
#include "store_fixture.h"

// A process killed while it saves the book never leaves a broken book: at any moment the
// file is the old content or the new one, whole, and the next save, or the next opening of
// the book, removes the temporary file the killed one left. Kill moments come from a fixed seed
// (PHONEBOOK_KILL_SEED chooses another one).
namespace {

std::string book(int generation) {
  std::string xml = R"(<?xml version="1.0" encoding="WINDOWS-1251"?><parent>)";
  for (int i = 0; i < 40; ++i) {
    xml += "<user><groupname>Группа " + std::to_string(i % 7) + "</groupname><nick>Запись " +
           std::to_string(i) + "-" + std::to_string(generation) +
           "</nick><family>Фамилия</family><name>Имя</name><lastname>Отчество</lastname>"
           "<sex>Женский</sex><birthday>1.1.1990</birthday><icq>12345</icq>"
           "<adress>Улица, дом</adress><emails><mail0>a@b.c</mail0></emails>"
           "<phonenumbers><phone0>+7 123</phone0><disc0>дом</disc0></phonenumbers>"
           "<description>Описание отсутствует</description></user>";
  }
  return xml + "</parent>";
}

// What a save of `xml` writes, byte for byte.
std::string savedBytes(const TempDir& dir, const std::string& xml, const std::string& name) {
  store::Document doc;
  doc.loadText(xml);
  doc.save(dir.file(name));
  return readFile(dir.file(name));
}

std::size_t leftovers(const TempDir& dir, const std::string& target) {
  std::size_t n = 0;
  for (const std::string& name : dir.entries()) n += store::isTemporaryName(target, name);
  return n;
}

TEST(KillDuringSave, TheBookIsAlwaysTheOldOrTheNewOneAndTheNextSaveCleansUp) {
  const char* seedText = std::getenv("PHONEBOOK_KILL_SEED");
  const unsigned seed =
      seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261222u;
  SCOPED_TRACE("PHONEBOOK_KILL_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);

  TempDir refs("kill_test_refs");
  const std::string xml[2] = {book(0), book(1)};
  const std::string bytes[2] = {savedBytes(refs, xml[0], "0.xml"),
                                savedBytes(refs, xml[1], "1.xml")};

  // On a memory file system where there is one: a kill during fsync() waits for the disk,
  // and the kill moments, not the disk, are what is tested.
  TempDir dir("kill_test", test_support::memoryTempBase());
  const std::string target = dir.file("book.xml");
  writeFile(target, bytes[0]);
  int current = 0;
  constexpr int kKills = 300;
  int changed = 0;
  int caughtMidSave = 0;
  std::size_t leftBefore = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    const int next = 1 - current;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The book's bytes in record-sized pieces, as a save that splices writes them.
      const std::string& content = bytes[next];
      std::vector<std::string_view> pieces;
      for (std::size_t at = 0; at < content.size(); at += 700)
        pieces.push_back(std::string_view(content).substr(at, 700));
      // The kill moment counts from here, so that it falls among the saves.
      if (::write(ready[1], "r", 1) != 1) ::_exit(4);
      for (;;) {
        try {
          store::replaceFileContent(target, pieces);
        } catch (...) {
          ::_exit(3);
        }
      }
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    const timespec pause{0, std::uniform_int_distribution<long>(0, 2'000'000)(random)};
    ::nanosleep(&pause, nullptr);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped on its own";

    const std::string now = readFile(target);
    ASSERT_TRUE(now == bytes[current] || now == bytes[next]) << "kill " << kill;
    if (now == bytes[next]) {
      current = next;
      ++changed;
    }
    // A kill leaves at most the one temporary file of the save it interrupted.
    const std::size_t left = leftovers(dir, target);
    ASSERT_LE(left, leftBefore + 1) << "kill " << kill;
    caughtMidSave += left > leftBefore;
    leftBefore = left;

    if (kill % 50 == 49 || kill == kKills - 1) {
      // The next save, the program's own, leaves nothing behind; so does the next opening
      // of the book, which reads the book the kill left.
      if (kill % 100 == 49) {
        store::PhoneBook opened;
        ASSERT_TRUE(opened.load(target)) << "kill " << kill;
        EXPECT_EQ(opened.recordCount(), 40u);
      } else {
        store::Document doc;
        doc.loadText(xml[current]);
        doc.save(target);
      }
      EXPECT_EQ(dir.entries(), std::vector<std::string>{"book.xml"}) << "kill " << kill;
      leftBefore = 0;
    }
  }
  // The kills must have fallen both between saves and inside them to prove anything.
  EXPECT_GT(changed, 0);
  EXPECT_GT(caughtMidSave, 0);
  std::printf("%d kills: the book changed %d times, %d kills left a temporary file\n", kKills,
              changed, caughtMidSave);
}

}  // namespace
