// phonebook-exchange as a user runs it: usage, exit codes, the messages and the summary,
// and that bad input never touches the book.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "exchange_fixture.h"
#include "store/phone_book.h"
#include "store/serializer.h"
#include "store/xml.h"
#include "tests/support/child_process.h"
#include "tests/support/iconv_text.h"

namespace {

using exchange::Contact;
using exchange_test::bookContacts;
using exchange_test::bookText;
using exchange_test::Outcome;
using exchange_test::runExchange;
using test_support::readFile;
using test_support::TempFolder;
using test_support::writeFile;

// Drives the built program as a separate command and judges it from outside: a test lays out its
// input and book in a temporary folder, runs the command through runExchange, then compares the
// exit code, both output streams and usually the bytes of the book. Books are built with bookText
// and read back with bookContacts, so what an import wrote is checked through the reader as well.
// Tests share no files; those of BadInput start from the same two-contact book, and the two that
// append to existing books share the cards of kTwoCards. Messages are compared word for word where
// the program alone decides them, and by their beginning where the rest may vary.
constexpr std::string_view kTry = "Try 'phonebook-exchange --help' for more information.\n";

// Replaces each occurrence of `from`. The search goes on after the inserted text, so a `to` that
// itself contains `from` is not expanded again and the loop ends. `from` must not be empty: an
// empty text is found at every position and the loop would never finish.
std::string replaced(std::string text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST(ExchangeCommand, RefusesBadUsageWithExitCode2) {
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
    std::string err;
  };
  // Each `err` holds only the part that differs; the program's name before it and the line of kTry
  // after it are added in the loop.
  const Case cases[] = {
      {"NoCommand", {}, "a command is missing: export or import"},
      {"UnknownCommand",
       {"convert", "a.vcf", "b.xml"},
       "unknown command \"convert\": export or import"},
      {"ExportWithoutFile", {"export", "book.xml"}, "export takes a book and a file to write"},
      {"ExportToOtherKind",
       {"export", "book.xml", "out.txt"},
       "the file to write must end in .vcf, .vcard or .csv: out.txt"},
      {"VcardVersionUnknown",
       {"export", "book.xml", "out.vcf", "--vcard", "2"},
       "--vcard takes 3 or 4, not \"2\""},
      {"VcardVersionMissing",
       {"export", "book.xml", "out.vcf", "--vcard"},
       "--vcard needs a version: 3 or 4"},
      {"VcardForCsv",
       {"export", "book.xml", "out.csv", "--vcard", "4"},
       "--vcard is for a .vcf file, not CSV"},
      {"VcardForImport", {"import", "in.vcf", "book.xml", "--vcard", "4"}, "--vcard is for export"},
      {"UnknownOption", {"import", "in.vcf", "book.xml", "--force"}, "unknown option --force"},
      {"ImportWithoutBook", {"import", "in.vcf"}, "import takes a file to read and a book"},
  };
  // The files named in the arguments are never created, so these refusals have to come from the
  // arguments alone. A command that opened its files first would report a missing file with code 1
  // instead of 2.
  TempFolder dir("exchange_usage");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = runExchange(dir, c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "phonebook-exchange: " + c.err + "\n" + std::string(kTry));
    EXPECT_EQ(r.out, "");
  }
  // Checked once after all the cases: neither a refused export nor a refused import may have
  // created the file it was told to write.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

TEST(ExchangeCommand, HelpAndVersionGoToTheStandardOutput) {
  TempFolder dir("exchange_help");
  // Searching backwards with rfind from position 0 can match only at the very start, so a result
  // of 0 means that the text begins with the usage lines. The rest of the help can grow without
  // breaking the test.
  const Outcome help = runExchange(dir, {"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(
      help.out.rfind("Usage:\n  phonebook-exchange export BOOK.xml OUT.vcf [--vcard 3|4]\n", 0),
      0u);
  EXPECT_NE(help.out.find("Exit status: 0 done, 1 bad input"), std::string::npos);
  // `import` without its two operands is a usage error, yet with --help it prints the same help,
  // so the option has to be honoured before the operands are counted.
  EXPECT_EQ(runExchange(dir, {"import", "--help"}).out, help.out);
  const Outcome version = runExchange(dir, {"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "phonebook-exchange 1.0\n");
  EXPECT_EQ(version.err, "");
}

class BadInput : public testing::Test {
 protected:
  void SetUp() override {
    Contact a;
    a.nick = "Первый";
    a.phones = {{"+7 900 000-00-01", "дом"}};
    Contact b;
    b.nick = "Второй";
    // The bytes are kept in memory as well as on disk, so that each import can be compared with
    // what the book held before it.
    m_bookBytes = bookText({a, b});
    writeFile(m_book, m_bookBytes);
  }
  // Imports `bytes` (none: no such file) under `name`; the book must stay as it was.
  Outcome importBytes(std::string_view name, const std::string* bytes) {
    // A null `bytes` leaves the file unwritten but still passes its path, which gives the case of
    // a missing input. The folder is listed after the input is written and before the command
    // runs, so only what the command itself leaves behind, such as a temporary file, makes the two
    // listings differ.
    const std::string in = m_dir.file(name);
    if (bytes) writeFile(in, *bytes);
    const std::vector<std::string> before = m_dir.entries();
    const Outcome r = runExchange(m_dir, {"import", in, m_book});
    EXPECT_EQ(readFile(m_book), m_bookBytes) << "the book changed";
    EXPECT_EQ(m_dir.entries(), before) << "a file was left behind";
    return r;
  }

  TempFolder m_dir{"exchange_bad_input"};
  // Built from m_dir, so it has to stay declared after it: members are initialised in the order of
  // their declaration.
  const std::string m_book = m_dir.file("book.xml");
  std::string m_bookBytes;
};

TEST_F(BadInput, IsRefusedWithExitCode1AndTheBookUnchanged) {
  struct Case {
    std::string_view name;
    std::string_view file;
    std::string bytes;
    // "{IN}" stands for the path of the file read.
    std::string err;
  };
  const Case cases[] = {
      {"TextThatIsNoContacts", "notes.txt", "Купить хлеба\nпозвонить маме\n",
       "{IN}:1: not a vCard or contacts CSV file: it does not begin with BEGIN:VCARD, and its "
       "first "
       "line names no column the book knows (such as \"First Name\", \"Last Name\", \"E-mail "
       "Address\", \"Mobile Phone\")"},
      {"VcfThatIsNoVcard", "cards.vcf", "\n\nhello\n",
       "{IN}:3: not a vCard file: it does not begin with BEGIN:VCARD"},
      {"CardCutOff", "cut.vcf",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:A;B;;;\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nN:"
       "Иванов;Ив",
       "{IN}:5: the card that begins here has no END:VCARD: the file ends inside it"},
      {"LineWithoutValue", "junk.vcf", "BEGIN:VCARD\nVERSION:3.0\nthis is junk\nEND:VCARD\n",
       "{IN}:3: a line without \":\" inside a card: \"this is junk\""},
      {"CardInsideCard", "nested.vcf", "BEGIN:VCARD\nN:A;;;;\nBEGIN:VCARD\nN:B;;;;\nEND:VCARD\n",
       "{IN}:3: a card begins inside the card of line 1, which has no END:VCARD"},
      {"JunkAfterACard", "tail.vcf", "BEGIN:VCARD\nN:A;;;;\nEND:VCARD\ngarbage\n",
       "{IN}:4: \"garbage\" after the end of a card; expected BEGIN:VCARD"},
      {"BinaryFile", "photo.vcf", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
       "{IN}: a binary file (a zero byte at offset 8), not vCard or CSV text"},
      {"QuoteNeverEnds", "cut.csv", "First Name,Last Name\nИван,\"Пет\nров\n",
       "{IN}:2: the quoted value that begins here never ends: the file is cut off"},
      {"EmptyFile", "empty.vcf", "", "{IN}: is empty: no vCard or CSV contacts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = importBytes(c.file, &c.bytes);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "phonebook-exchange: " + replaced(c.err, "{IN}", m_dir.file(c.file)) + "\n");
    EXPECT_EQ(r.out, "");
  }
  // With no file to read, the message ends in the system's own text for the error, and the book
  // must still come through unchanged.
  const Outcome missing = importBytes("missing.vcf", nullptr);
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "phonebook-exchange: " + m_dir.file("missing.vcf") +
                             ": cannot be read: No such file or directory\n");
}

TEST_F(BadInput, HundredMegabytesOfJunkAreRefused) {
  std::mt19937 rng(7);
  // 100u << 20 is 104857600 bytes. The generator has a fixed seed, so each run makes the same
  // data, and the cast keeps the low byte of each number, zero included.
  std::string binary(100u << 20, '\0');
  for (char& b : binary) b = static_cast<char>(rng());
  // The expected offset is taken from the data itself, so the test does not depend on which bytes
  // the seed happens to give.
  const std::size_t zero = binary.find('\0');
  Outcome r = importBytes("junk.bin", &binary);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "phonebook-exchange: " + m_dir.file("junk.bin") +
                       ": a binary file (a zero byte at offset " + std::to_string(zero) +
                       "), not vCard or CSV text\n");
  // The same size of printable junk in lines.
  std::string text(100u << 20, 'x');
  // Every 80th byte is a line end, which makes lines of 79 characters. The others run from '!'
  // (33) to 'z' (122), so there is no zero byte and the text gets past the check for binary files;
  // it has to be refused by its first line instead.
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = i % 80 == 79 ? '\n' : static_cast<char>('!' + rng() % 90);
  r = importBytes("junk.txt", &text);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("phonebook-exchange: " + m_dir.file("junk.txt") +
                            ":1: not a vCard or contacts CSV file",
                        0),
            0u)
      << r.err;
}

TEST_F(BadInput, ABookThatIsNoPhoneBookIsNotWrittenOver) {
  const std::string in = m_dir.file("in.vcf");
  writeFile(in, "BEGIN:VCARD\nVERSION:3.0\nN:Новый;;;;\nEND:VCARD\n");
  const std::string other = m_dir.file("page.xml");
  // Well-formed XML with another root: parsing succeeds, so the refusal has to come from the check
  // of the root element.
  writeFile(other, "<html><body/></html>");
  Outcome r = runExchange(m_dir, {"import", in, other});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "phonebook-exchange: " + other +
                ": not a phone book: its root element is <html>, a phone book's is <parent>\n");
  EXPECT_EQ(readFile(other), "<html><body/></html>");
  const std::string broken = m_dir.file("broken.xml");
  writeFile(broken, "<parent>\n<user>\n");
  r = runExchange(m_dir, {"import", in, broken});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(
      r.err.rfind("phonebook-exchange: " + broken + ":3: not a phone book that can be read: ", 0),
      0u)
      << r.err;
  EXPECT_EQ(readFile(broken), "<parent>\n<user>\n");
  // The same rule for the other direction: an export whose book cannot be read must not leave an
  // output file behind, not even an empty one.
  r = runExchange(m_dir, {"export", m_dir.file("none.xml"), m_dir.file("out.vcf")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "phonebook-exchange: " + m_dir.file("none.xml") +
                       ": cannot be read: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(m_dir.file("out.vcf")));
}

TEST(ExchangeCommand, ABookThatCannotBeWrittenStaysAsItWas) {
  TempFolder dir("exchange_read_only");
  const std::string in = dir.file("in.vcf"), book = dir.file("book.xml");
  writeFile(in, "BEGIN:VCARD\nVERSION:3.0\nN:Новый;;;;\nEND:VCARD\n");
  Contact old;
  old.nick = "Старый";
  const std::string bytes = bookText({old});
  // The files have to be written before the folder loses its write permission in the next step.
  // Mode 0555 lets files be read but none be created, renamed or removed there.
  writeFile(book, bytes);
  ::chmod(dir.path().c_str(), 0555);
  // The output is caught in a folder the ordinary user may write.
  TempFolder output("exchange_read_only_output");
  ::chmod(output.path().c_str(), 0777);
  // The command runs from a copy in a temporary folder: the build may lie where only its owner
  // may enter (a checkout in root's home, or in a home of mode 0700).
  TempFolder bin("exchange_read_only_bin");
  const std::string program = bin.file("phonebook-exchange");
  std::filesystem::copy_file(PHONEBOOK_EXCHANGE, program);
  ::chmod(program.c_str(), 0755);
  // As an ordinary user, for whom the book's folder is read-only.
  const test_support::ChildResult child = test_support::runUnprivileged([&] {
    // Runs in the child, under the ordinary user's rights. If that user cannot execute the copy,
    // the run says nothing about the book, so the child reports a skip and not a failure.
    if (::access(program.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "skipped: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
      return test_support::kSkipExit;
    }
    const Outcome r = runExchange(output, {"import", in, book}, program);
    // The outcome leaves the child only as its exit code, so all the conditions are joined here:
    // code 1, an empty standard output, a message that begins with the program's name and names
    // the book, and the book's bytes unchanged. What was seen instead is printed before a failure
    // is returned.
    const bool refused = r.code == 1 && r.out.empty() &&
                         r.err.rfind("phonebook-exchange: ", 0) == 0 &&
                         r.err.find(book) != std::string::npos && readFile(book) == bytes;
    if (!refused) std::fprintf(stderr, "exit %d, stderr: %s", r.code, r.err.c_str());
    return refused ? 0 : 1;
  });
  if (child.skipped)
    GTEST_SKIP() << "the ordinary user cannot run the command (the reason is printed above)";
  EXPECT_EQ(child.exitCode, 0);
  // Read once more by the parent after the child has ended.
  EXPECT_EQ(readFile(book), bytes);
}

// The window holds its book's lock; an import then would be refused at the window's next
// save, so it is refused first and the book stays as it was. The lock is the file's: an
// import through another name of the open book (a hard link, a symbolic link) is refused
// as one through its own.
TEST(ExchangeCommand, ABookOpenInTheWindowIsNotImportedInto) {
  TempFolder dir("exchange_locked");
  const std::string in = dir.file("in.vcf"), book = dir.file("book.xml");
  const std::string hard = dir.file("hard.xml"), link = dir.file("link.xml");
  writeFile(in, "BEGIN:VCARD\nVERSION:3.0\nN:Новый;;;;\nEND:VCARD\n");
  Contact old;
  old.nick = "Старый";
  const std::string bytes = bookText({old});
  writeFile(book, bytes);
  std::filesystem::create_hard_link(book, hard);
  // The link's target is relative and is resolved from the link's own folder, so link.xml leads to
  // hard.xml and through it to the same file as book.xml. The three names reach one file by three
  // different ways.
  std::filesystem::create_symlink("hard.xml", link);
  {
    // The lock lasts as long as this object. The inner block ends its life before the last import,
    // which must then succeed and so shows that the lock alone caused the refusals.
    store::PhoneBook window;
    ASSERT_TRUE(window.load(book));
    for (const std::string& name : {book, hard, link}) {
      SCOPED_TRACE(name);
      const Outcome r = runExchange(dir, {"import", in, name});
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.err, "phonebook-exchange: " + name +
                           ": is open in the phone book's window; close the window and import "
                           "again\n");
      EXPECT_EQ(readFile(book), bytes);
    }
  }
  const Outcome r = runExchange(dir, {"import", in, hard});
  EXPECT_EQ(r.code, 0) << r.err;
  // The old contact and the imported one.
  EXPECT_EQ(bookContacts(hard).size(), 2u);
}

// Two contacts to import, and the records the window writes for them in a book whose
// encoding holds every character (UTF-8), each after the line end and indentation that go
// before an appended record.
constexpr std::string_view kTwoCards =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Петров;Пётр;;;\r\nNICKNAME:Петя\r\n"
    "TEL;TYPE=CELL:+7 900\r\nEMAIL:p@example.com\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smile;😀 <&>;;;\r\nNICKNAME:улыбка\r\nEND:VCARD\r\n";

// `smile` is the emoji as the book's encoding can hold it: the character itself in UTF-8, or the
// reference &#128512; (U+1F600) in Windows-1251. The text begins with a line end and stops right
// after the last </user>, so it fits between the last old record and whatever followed it.
// TYPE=CELL arrives as the description "cell", and <&> is escaped.
std::string twoRecords(std::string_view smile) {
  return "\n  <user>\n"
         "    <groupname/>\n    <nick>Петя</nick>\n    <family>Петров</family>\n"
         "    <name>Пётр</name>\n    <lastname/>\n    <sex/>\n    <birthday/>\n    <icq/>\n"
         "    <adress/>\n"
         "    <emails>\n      <mail0>p@example.com</mail0>\n    </emails>\n"
         "    <phonenumbers>\n      <phone0>+7 900</phone0>\n      <disc0>cell</disc0>\n"
         "    </phonenumbers>\n"
         "  </user>\n  <user>\n"
         "    <groupname/>\n    <nick>улыбка</nick>\n    <family>Smile</family>\n"
         "    <name>" +
         std::string(smile) +
         " &lt;&amp;&gt;</name>\n    <lastname/>\n    <sex/>\n    <birthday/>\n    <icq/>\n"
         "    <adress/>\n    <emails/>\n    <phonenumbers/>\n"
         "  </user>";
}

// An import appends to the book as the window's save does: every byte that was there stays
// as it was (the declaration, comments, tabs and CRLF line ends, the records' own layout),
// and the new records go after the last record, written in the book's own encoding.
TEST(ExchangeCommand, AnImportKeepsEveryByteOfTheBook) {
  struct Case {
    std::string_view name;
    std::string book;     // as the file holds it
    std::string records;  // the appended records in its encoding
  };
  // Mixes what a rewriting of the whole tree would be likely to lose: single quotes in the
  // declaration, CRLF line ends, tabs, a record on one line beside one on several, and comments
  // before, between and after the records.
  const std::string handMade =
      "<?xml version='1.0' encoding='windows-1251'?>\r\n"
      "<!-- записная книжка -->\r\n"
      "<parent>\r\n"
      "\t<user><groupname>Друзья</groupname><nick>Аня</nick></user>\r\n"
      "\t<!-- между записями -->\r\n"
      "\t<user>\r\n\t\t<groupname>Работа</groupname>\r\n\t\t<nick>Боря</nick>\r\n\t</user>\r\n"
      "</parent>\r\n"
      "<!-- конец -->\r\n";
  const Case cases[] = {
      {"Windows-1251, made by hand", text::windows1251::fromUtf8(handMade),
       text::windows1251::fromUtf8(twoRecords("&#128512;"))},
      {"UTF-8, one line",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><parent><user><groupname/><nick>Аня</nick>"
       "</user><user><groupname>Работа</groupname><nick>Боря</nick></user></parent>",
       twoRecords("😀")},
  };
  TempFolder dir("exchange_kept_bytes");
  const std::string in = dir.file("in.vcf"), book = dir.file("book.xml");
  writeFile(in, std::string(kTwoCards));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, because the import before it changed the file.
    writeFile(book, c.book);
    const Outcome r = runExchange(dir, {"import", in, book});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, in + ": 2 contacts read, 2 written to " + book + ", 0 skipped\n");
    // The 7 is the length of "</user>", so `end` is the offset just past the last record. The tags
    // are ASCII and have the same bytes in both encodings, which lets one search serve both books.
    const std::size_t end = c.book.rfind("</user>") + 7;
    const std::string written = readFile(book);
    EXPECT_EQ(written.substr(0, end), c.book.substr(0, end)) << "the bytes before the new records";
    // Old beginning, new records, old end, with nothing between them. This covers the closing tag
    // and the trailing comment too; the comparison before it only tells a damaged beginning apart
    // from wrongly written records.
    EXPECT_EQ(written, c.book.substr(0, end) + c.records + c.book.substr(end));
    const std::vector<Contact> got = bookContacts(book);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].group, "Работа");
    EXPECT_EQ(got[1].nick, "Боря");
    // Read back, both forms of the emoji must give the same character.
    EXPECT_EQ(got[3].name, "😀 <&>");
  }
}

// A book the program cannot keep the bytes of (UTF-16 with a byte-order mark) is written
// whole with the contacts appended, as the window's first save of it writes it: exactly the
// whole writer's text of its tree with the new records added.
TEST(ExchangeCommand, AnImportIntoAUtf16BookWritesItAsTheWindowWould) {
  TempFolder dir("exchange_utf16");
  const std::string in = dir.file("in.vcf"), book = dir.file("book.xml");
  writeFile(in, std::string(kTwoCards));
  // The byte-order mark is put in front by hand, since a conversion to UTF-16LE, with the byte
  // order named, writes none.
  writeFile(book, "\xFF\xFE" +
                      test_support::iconvTo("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
                                            "\n<parent>\n<user><groupname/><nick>Аня</nick></user>"
                                            "</parent>\n",
                                            "UTF-16LE"));
  // Loaded before the import runs; loaded afterwards, the tree would already hold the two contacts
  // and the loop would add them a second time.
  store::Document expected;
  expected.loadFile(book);
  ASSERT_EQ(expected.parseError().errorCode, 0) << expected.parseError().reason;
  for (const Contact& c : exchange_test::exchangeContacts(std::string(kTwoCards)))
    expected.documentElement().appendChild(
        store::createRecord(expected, exchange_test::recordContent(c)));
  const Outcome r = runExchange(dir, {"import", in, book});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string written = readFile(book);
  EXPECT_EQ(written.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(written, expected.serialize());
  const std::vector<Contact> got = bookContacts(book);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].nick, "улыбка");
}

TEST(ExchangeCommand, CutsValuesToTheBooksLimitsWithAWarningEach) {
  TempFolder dir("exchange_limits");
  const std::string in = dir.file("long.vcf"), book = dir.file("book.xml");
  writeFile(in,
            "BEGIN:VCARD\nVERSION:3.0\nN:Долгов;;;;\n"
            "NICKNAME:Очень длинный ник\\, длиннее тридцати знаков\n"
            "CATEGORIES:Группа с названием длиннее тридцати\n"
            "TEL;TYPE=CELL:+1\n"
            "item1.TEL:+2\nitem1.X-ABLabel:описание длиннее двадцати знаков\n"
            "END:VCARD\n");
  const Outcome r = runExchange(dir, {"import", in, book});
  EXPECT_EQ(r.code, 0);
  // Each placed at the line of its property, not at the card's first line.
  const auto w = [&](int line) {
    return "phonebook-exchange: warning: " + in + ":" + std::to_string(line) + ": ";
  };
  EXPECT_EQ(
      r.err,
      w(5) +
          "the group \"Группа с названием длиннее тридцати\" is longer than 30 characters; the "
          "book keeps \"Группа с названием длиннее три\"\n" +
          w(4) +
          "the nick \"Очень длинный ник, длиннее тридцати знаков\" is longer than 30 characters; "
          "the book keeps \"Очень длинный ник, длиннее три\"\n" +
          w(8) +
          "the description of \"+2\" \"описание длиннее двадцати знаков\" is longer than 20 "
          "characters; the book keeps \"описание длиннее два\"\n");
  EXPECT_EQ(r.out, in + ": 1 contact read, 1 written to " + book +
                       " (a new book), 0 skipped\n"
                       "  3 values cut to the book's limits or mended (see the warnings)\n");
  const std::vector<Contact> got = bookContacts(book);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].group, "Группа с названием длиннее три");
  EXPECT_EQ(got[0].nick, "Очень длинный ник, длиннее три");
  EXPECT_EQ(got[0].phones,
            (std::vector<exchange::Phone>{{"+1", "cell"}, {"+2", "описание длиннее два"}}));
}

TEST(ExchangeCommand, WarnsOfValuesItCannotDecodeAtTheirLines) {
  TempFolder dir("exchange_undecodable");
  const std::string in = dir.file("broken.vcf"), book = dir.file("book.xml");
  writeFile(in,
            "BEGIN:VCARD\r\nVERSION:2.1\r\n"
            "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=98=D0=B2=D0=B0=D0=BD=ZZ;;;;\r\n"
            "EMAIL;ENCODING=b:bm90IGJhc2U2NA!!\r\n"
            "FN:Очень длинное полное имя, из которого сделан ник\r\n"
            "END:VCARD\r\n");
  const Outcome r = runExchange(dir, {"import", in, book});
  // Values that cannot be decoded cost only themselves: the card is still imported and the command
  // ends with 0.
  EXPECT_EQ(r.code, 0);
  const auto w = [&](int line) {
    return "phonebook-exchange: warning: " + in + ":" + std::to_string(line) + ": ";
  };
  EXPECT_EQ(r.err, w(3) +
                       "the N value holds \"=ZZ\", which is no quoted-printable escape; it is "
                       "kept as it stands\n" +
                       w(4) +
                       "the EMAIL value is not base64 as its ENCODING says; it is left out\n" +
                       w(5) +
                       "the nick \"Очень длинное полное имя, из которого сделан ник\" is longer "
                       "than 30 characters; the book keeps \"Очень длинное полное имя, из к\"\n");
  const std::vector<Contact> got = bookContacts(book);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].family, "Иван=ZZ");
  EXPECT_EQ(got[0].emails, std::vector<std::string>{});
}

TEST(ExchangeCommand, SummarisesWhatWasReadWrittenAndSkipped) {
  TempFolder dir("exchange_summary");
  const std::string in = dir.file("in.vcf"), book = dir.file("book.xml");
  writeFile(in,
            "BEGIN:VCARD\nVERSION:3.0\nN:Один;;;;\nURL:http://example.com\nEND:VCARD\n"
            "BEGIN:VCARD\nVERSION:3.0\nNOTE:только заметка\nURL:http://example.org\nEND:VCARD\n"
            "BEGIN:VCARD\nVERSION:3.0\nN:Три;;;;\nEND:VCARD\n");
  Outcome r = runExchange(dir, {"import", in, book});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, in + ": 3 contacts read, 2 written to " + book +
                       " (a new book), 1 skipped\n"
                       "  skipped, no field the book keeps: line 6\n"
                       "  left out, no field in the book: NOTE 1, URL 2\n");
  // A blank record (as the window's create command leaves one) is not exported.
  Contact blank;
  Contact named;
  named.nick = "Четыре";
  // The blank record stands between two others to show that the export goes on past it and that
  // records are numbered from 1.
  writeFile(book, bookText({named, blank, named}));
  const std::string out = dir.file("out.vcf");
  r = runExchange(dir, {"export", book, out, "--vcard", "4"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, book + ": 3 records read, 2 written to " + out +
                       " (vCard 4.0), 1 skipped\n"
                       "  skipped, every field empty: record 2\n");
  // Nothing to import leaves the book as it was.
  const std::string before = readFile(book);
  // A card with nothing but a note has no field to write, so the command reports success and zero
  // contacts written, and must leave the file's bytes alone.
  writeFile(in, "BEGIN:VCARD\nVERSION:3.0\nNOTE:x\nEND:VCARD\n");
  r = runExchange(dir, {"import", in, book});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, in + ": 1 contact read, 0 written to " + book +
                       ", 1 skipped\n"
                       "  skipped, no field the book keeps: line 1\n"
                       "  left out, no field in the book: NOTE 1\n"
                       "  " +
                       book + " is not changed\n");
  EXPECT_EQ(readFile(book), before);
}

TEST(ExchangeCommand, ShowsAProgressLineOnlyOnATerminal) {
  TempFolder dir("exchange_progress");
  const std::vector<Contact> contacts = exchange_test::generatedContacts(6000, 5);
  const std::string source = dir.file("source.xml"), in = dir.file("big.vcf");
  writeFile(source, bookText(contacts));
  ASSERT_EQ(runExchange(dir, {"export", source, in}).code, 0);
  // Fails here if the generated contacts ever become too small for a long import; 4u << 20 is
  // 4194304 bytes.
  ASSERT_GT(std::filesystem::file_size(in), 4u << 20);
  const Outcome plain = runExchange(dir, {"import", in, dir.file("plain.xml")});
  EXPECT_EQ(plain.code, 0);
  // Here the error stream is captured and is no terminal, so not a byte of progress may appear in
  // it.
  EXPECT_EQ(plain.err, "");
  // util-linux's script gives the command a terminal and keeps what it shows.
  const std::string log = dir.file("terminal.log");
  // The option -e makes script end with the command's own exit code, which the check of
  // std::system relies on; -q drops script's own messages. The whole command stands in single
  // quotes inside a shell line, so the paths must hold no spaces or quotes.
  const std::string command = std::string("script -qec '") + PHONEBOOK_EXCHANGE + " import " + in +
                              " " + dir.file("shown.xml") + "' " + log + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string shown = readFile(log);
  // "\r\033[K" goes back to the start of the line and erases it, so each state of the progress
  // overwrites the one before. The log keeps all that was sent to the terminal, the last state as
  // well as the summary after it.
  EXPECT_NE(shown.find("\r\033[KReading " + in + ": 100%"), std::string::npos) << shown;
  EXPECT_NE(shown.find(in + ": 6000 contacts read, 6000 written to "), std::string::npos);
}

}  // namespace
