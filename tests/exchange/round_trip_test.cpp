// Book -> vCard -> book and book -> CSV -> book through the program as a user runs it:
// every field of every record comes back as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange_fixture.h"

namespace {

using exchange::Contact;
using exchange::Phone;
using exchange_test::bookContacts;
using exchange_test::bookText;
using exchange_test::runExchange;
using test_support::readFile;
using test_support::TempFolder;
using test_support::writeFile;

// One way to export a book. The options go after the two paths of the export command. The import
// gets the file alone, so nothing on its command line tells it which format was written.
struct Format {
  const char* name;
  const char* file;
  std::vector<std::string> options;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Format; without it a failed case would show its parameter as raw bytes.
void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

// VCard3 passes no option and so runs the default for a .vcf file, which the VcardExport test
// below expects to be version 3.0.
const Format kFormats[] = {
    {"VCard3", "out.vcf", {}},
    {"VCard4", "out.vcf", {"--vcard", "4"}},
    {"Csv", "out.csv", {}},
};

// GoogleTest builds a new fixture object for each test and format, so cases never see each other's
// files; calls within one test do share the folder.
class RoundTrip : public testing::TestWithParam<Format> {
 protected:
  // Exports a book of `contacts`, imports the file into a new book and gives its contacts.
  std::vector<Contact> throughFile(const std::vector<Contact>& contacts) {
    const std::string book = m_dir.file("book.xml"), again = m_dir.file("again.xml");
    const std::string file = m_dir.file(GetParam().file);
    writeFile(book, bookText(contacts));
    std::vector<std::string> args = {"export", book, file};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    const exchange_test::Outcome out = runExchange(m_dir, args);
    EXPECT_EQ(out.code, 0) << out.err;
    // A value that had to be cut is reported as a warning on stderr while the exit code stays 0,
    // so the code alone would not reveal a loss.
    EXPECT_EQ(out.err, "");
    // Import appends to a book that exists, and a test may call this method repeatedly in one
    // folder. Without the removal the second seed of 300 contacts would come back as 600. On the
    // first call there is no file, which remove reports by returning false, not by throwing.
    std::filesystem::remove(again);
    const exchange_test::Outcome in = runExchange(m_dir, {"import", file, again});
    EXPECT_EQ(in.code, 0) << in.err;
    EXPECT_EQ(in.err, "");
    // A book that does not load gives an empty list, which expectSame then reports as a wrong
    // size.
    return bookContacts(again);
  }

  TempFolder m_dir{"exchange_round_trip"};
};

// Compares field by field, so a failure names the field and not just the record. The function
// returns void because ASSERT_EQ needs that; a size mismatch leaves it before either list is
// indexed.
void expectSame(const std::vector<Contact>& got, const std::vector<Contact>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i + 1) + ", nick \"" + want[i].nick + "\"");
    EXPECT_EQ(got[i].group, want[i].group);
    EXPECT_EQ(got[i].nick, want[i].nick);
    EXPECT_EQ(got[i].family, want[i].family);
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].patronymic, want[i].patronymic);
    EXPECT_EQ(got[i].sex, want[i].sex);
    EXPECT_EQ(got[i].birthday, want[i].birthday);
    EXPECT_EQ(got[i].icq, want[i].icq);
    EXPECT_EQ(got[i].address, want[i].address);
    EXPECT_EQ(got[i].emails, want[i].emails);
    EXPECT_EQ(got[i].phones, want[i].phones);
  }
}

TEST_P(RoundTrip, KeepsEveryFieldOfGeneratedBooks) {
  // Fixed seeds make a failure repeatable: the seed in the trace is enough to generate the same
  // book again.
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<Contact> contacts = exchange_test::generatedContacts(300, seed);
    expectSame(throughFile(contacts), contacts);
  }
}

Contact named(std::string nick) {
  Contact c;
  c.nick = std::move(nick);
  return c;
}

TEST_P(RoundTrip, KeepsTheEdgeCasesOfRecords) {
  std::vector<Contact> contacts;
  contacts.push_back(named("только ник"));
  {
    Contact c = named("группа как у веб-книги");  // a name the import passes over in others' cards
    c.group = "myContacts";
    contacts.push_back(c);
  }
  {
    Contact c;  // no nick: the record is still listed, under an empty text
    c.family = "Безников";
    contacts.push_back(c);
  }
  {
    // Neither nick nor names, and a number with an empty description, which has to come back empty
    // and not as some default type.
    Contact c;
    c.phones = {{"+7 900 000-00-00", ""}};
    contacts.push_back(c);
  }
  {
    // The empty line in the middle and the line break at the end are part of the value and have to
    // survive, as do the comma and semicolons.
    Contact c = named("адрес в строках");
    c.address = "Россия\n\nг. Москва\nул. Тверская, д. 1; кв. 2\n";
    contacts.push_back(c);
  }
  {
    // Descriptions alternate between "дом 0", "work", "дом 2" and so on, so a number paired with
    // its neighbour's description shows up, as does a changed order.
    Contact c = named("двадцать номеров");
    for (int i = 0; i < 20; ++i)
      c.phones.push_back(
          {"+7 495 000-00-" + std::to_string(10 + i), i % 2 ? "work" : "дом " + std::to_string(i)});
    contacts.push_back(c);
  }
  {
    Contact c = named("Кириллица Ёё");
    c.group = "Семья и друзья";
    c.family = "Щукина-Ёлкина";
    c.name = "Юлия";
    c.patronymic = "Эдуардовна";
    c.sex = "Женский";
    c.birthday = "07.11.1917";
    c.icq = "123456789";
    c.emails = {"юля@почта.рф", "julia@example.com"};
    c.phones = {{"8 (812) 123-45-67", "домашний"}, {"+79110000000", "cell"}};
    contacts.push_back(c);
  }
  {
    // Windows-1251 lacks these characters, so bookText puts them into the source book as numeric
    // character references.
    Contact c = named("вне 1251 😀 中文");
    c.family = "Ŝmidt ẞ Ω";
    c.address = "東京都\n😀";
    c.phones = {{"+81 3 0000 0000", "офис 😀"}};
    contacts.push_back(c);
  }
  {
    // Delimiters, quotes and escape characters of both formats, in every field. The patronymic is
    // a backslash followed by the letter n, two characters that must not turn into a line break,
    // and "Cell" must keep its capital.
    Contact c = named("a,b;c\\d:e\"f^g");
    c.group = "=3D, ;\\";
    c.family = "x;y";
    c.name = "a,b";
    c.patronymic = "\\n";
    c.sex = "ещё; иначе";
    c.birthday = "весной, 1980";
    c.icq = "12-34;56";
    c.address = "\"кавычки\", ^caret^, \\backslash\\";
    c.emails = {"a,b@example.com"};
    c.phones = {{"1,2;3", "a,b;c\"d"}, {"4", "Cell"}, {"5", "voice"}};
    contacts.push_back(c);
  }
  {
    // Spaces at the edges of a value and after a line break are data; trimming on either side
    // would lose them.
    Contact c = named("  пробелы  ");
    c.name = " Имя ";
    c.address = " отступ\n  второй ";
    contacts.push_back(c);
  }
  {
    // 602 and 400 bytes in UTF-8, far past the 75 at which vCard lines are folded, with two-byte
    // letters that a fold must not damage.
    Contact c = named("длинная строка");
    c.address = std::string(300, 'x') + "ж" + std::string(300, 'y');
    for (int i = 0; i < 200; ++i) c.family += "ф";
    contacts.push_back(c);
  }
  expectSame(throughFile(contacts), contacts);
}

TEST_P(RoundTrip, AppendsToAnExistingBookAndLeavesItsRecords) {
  // Both lists number their contacts from zero, so nicks and e-mail addresses may coincide; 12
  // records are expected all the same, the 5 old ones first.
  const std::vector<Contact> old = exchange_test::generatedContacts(5, 11);
  const std::vector<Contact> added = exchange_test::generatedContacts(7, 12);
  const std::string source = m_dir.file("source.xml"), book = m_dir.file("book.xml");
  const std::string file = m_dir.file(GetParam().file);
  writeFile(source, bookText(added));
  writeFile(book, bookText(old));
  std::vector<std::string> args = {"export", source, file};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  ASSERT_EQ(runExchange(m_dir, args).code, 0);
  const exchange_test::Outcome in = runExchange(m_dir, {"import", file, book});
  ASSERT_EQ(in.code, 0) << in.err;
  std::vector<Contact> want = old;
  want.insert(want.end(), added.begin(), added.end());
  expectSame(bookContacts(book), want);
  // Written in the book's own encoding, as the store writes it.
  EXPECT_EQ(readFile(book).substr(0, 45), "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>");
}

// What other readers see: each property escapes what its RFC requires there, a birthday
// that is no date is no BDAY in 3.0, the ICQ address of 4.0 is a URI.
TEST(VcardExport, WritesEachPropertyAsItsVersionRequires) {
  Contact c = named("a,b;c");
  c.group = "x;y";
  c.family = "Иванов;";
  c.name = "a,b";
  c.sex = "ещё; иначе";
  c.birthday = "весной, 1980";
  c.icq = "12-34;56 7";
  c.address = "Mira, 5; 2\nMoskva";
  c.emails = {"a;b@example.com"};
  c.phones = {{"1,2;3", "a,b;c"}, {"4", "fax"}};
  // Unescaped, the backslash before "new" would read back as a line break, so both versions must
  // double it.
  Contact slash = named("slash");
  slash.address = "C:\\new";
  struct Case {
    std::string_view name;
    std::vector<std::string> options;
    std::string want;
  };
  // "Иванов;" shows the difference: FN escapes the semicolon in 3.0 and leaves it bare in 4.0,
  // while N escapes it in both, since there it separates components. A description that is no
  // known type becomes an X-ABLabel grouped with its number; "fax" becomes a TYPE.
  const Case cases[] = {
      {"VCard3",
       {},
       "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//phonebook//phonebook-exchange//"
       "RU\r\nN:Иванов\\;;a\\,b;;;\r\nFN:Иванов\\; a\\,b\r\n"
       "NICKNAME:a\\,b\\;c\r\nCATEGORIES:x\\;y\r\nX-GENDER:ещё\\; иначе\r\n"
       "X-PHONEBOOK-BIRTHDAY:весной\\, 1980\r\nX-ICQ:12-34\\;56 7\r\n"
       "ADR:;;Mira\\, 5\\; 2\\nMoskva;;;;\r\nLABEL:Mira\\, 5\\; 2\\nMoskva\r\n"
       "EMAIL;TYPE=INTERNET:a\\;b@example.com\r\nitem1.TEL:1\\,2\\;3\r\n"
       "item1.X-ABLabel:a\\,b\\;c\r\nTEL;TYPE=FAX:4\r\nEND:VCARD\r\n"
       "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//phonebook//phonebook-exchange//"
       "RU\r\nN:;;;;\r\nFN:slash\r\nNICKNAME:slash\r\n"
       "ADR:;;C:\\\\new;;;;\r\nLABEL:C:\\\\new\r\nEND:VCARD\r\n"},
      {"VCard4",
       {"--vcard", "4"},
       "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//phonebook//phonebook-exchange//"
       "RU\r\nN:Иванов\\;;a\\,b;;;\r\nFN:Иванов; a\\,b\r\n"
       "NICKNAME:a\\,b;c\r\nCATEGORIES:x;y\r\nGENDER:;ещё\\; иначе\r\n"
       "BDAY;VALUE=text:весной\\, 1980\r\nIMPP:icq:12-34%3B56%207\r\n"
       "ADR;LABEL=\"Mira, 5; 2^nMoskva\":;;Mira\\, 5\\; 2\\nMoskva;;;;\r\n"
       "EMAIL:a;b@example.com\r\nitem1.TEL:1\\,2;3\r\nitem1.X-ABLabel:a\\,b;c\r\n"
       "TEL;TYPE=fax:4\r\nEND:VCARD\r\n"
       "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//phonebook//phonebook-exchange//"
       "RU\r\nN:;;;;\r\nFN:slash\r\nNICKNAME:slash\r\n"
       "ADR:;;C:\\\\new;;;;\r\nEND:VCARD\r\n"},
  };
  TempFolder dir("exchange_vcard_export");
  // Both versions export to the same out.vcf, so the second run must replace the first one's text
  // for the whole-file comparison to hold.
  const std::string book = dir.file("book.xml"), out = dir.file("out.vcf");
  writeFile(book, bookText({c, slash}));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> args = {"export", book, out};
    args.insert(args.end(), k.options.begin(), k.options.end());
    const exchange_test::Outcome r = runExchange(dir, args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readFile(out), k.want);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format>& info) {
                           // The name becomes the end of the test's name, as in
                           // KeepsTheEdgeCasesOfRecords/Csv, so each must be unique and made of
                           // letters, digits or underscores.
                           return info.param.name;
                         });

}  // namespace
