// phonebook-exchange import of values the book's reader would not read back: they are cut
// to what it reads, with a warning each, and the book opens afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange_fixture.h"
#include "store/phone_book.h"
#include "store/record_fields.h"

namespace {

using exchange::Contact;
using exchange_test::bookContacts;
using exchange_test::Outcome;
using exchange_test::runExchange;
using store::record::kMaxListEntries;
using store::record::kMaxTextBytes;
using test_support::TempFolder;
using test_support::writeFile;

std::string repeated(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ExchangeLimits, ValuesPastWhatTheBookReadsAreCutAndTheBookOpens) {
  TempFolder dir("exchange_reader_limits");
  const std::string in = dir.file("huge.vcf"), book = dir.file("book.xml");
  const std::string atLimit(kMaxTextBytes, 'a');
  // Two bytes a letter in UTF-8, as the reader counts, one in the Windows-1251 book.
  const std::string family = repeated("я", kMaxTextBytes / 2 + 1);
  writeFile(in, "BEGIN:VCARD\nVERSION:3.0\nNICKNAME:full\nADR:;;" + atLimit +
                    ";;;;\nEND:VCARD\n"
                    "BEGIN:VCARD\nVERSION:3.0\nNICKNAME:past\nN:" +
                    family + ";;;;\nADR:;;" + atLimit + "b;;;;\nEMAIL:x@y\n" +
                    repeated("TEL:1\n", kMaxListEntries + 1) + "END:VCARD\n");
  const Outcome r = runExchange(dir, {"import", in, book});
  EXPECT_EQ(r.code, 0);
  // Each value's warning names its property's line; the count, the card's first line.
  const auto w = [&](int line) {
    return "phonebook-exchange: warning: " + in + ":" + std::to_string(line) + ": ";
  };
  EXPECT_EQ(r.err, w(9) +
                       "the family name holds 10000002 bytes, more than the 10000000 a book reads "
                       "back in one text; the book keeps its first 10000000\n" +
                       w(10) +
                       "the address holds 10000001 bytes, more than the 10000000 a book reads "
                       "back in one text; the book keeps its first 10000000\n" +
                       w(6) +
                       "the contact has 100001 phone numbers, more than the 100000 a record "
                       "holds; the book keeps the first 100000\n");

  store::PhoneBook opened;
  ASSERT_TRUE(opened.load(book)) << opened.parseError().reason;
  ASSERT_EQ(opened.recordCount(), 2u);
  const std::vector<Contact> got = bookContacts(book);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].address == atLimit) << "a value the reader takes is kept whole";
  EXPECT_TRUE(got[1].family == repeated("я", kMaxTextBytes / 2));
  EXPECT_TRUE(got[1].address == atLimit);
  EXPECT_EQ(got[1].emails, std::vector<std::string>{"x@y"});
  EXPECT_EQ(got[1].phones.size(), kMaxListEntries);
}

}  // namespace
