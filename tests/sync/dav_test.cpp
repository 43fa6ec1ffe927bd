// The sync's reading of what a CardDAV server sends, which is untrusted input: multistatus
// answers that try to expand entities, to read files or reach the network through their
// XML, or to pass libxml2's limits; and cards with absurd lines, which get the import's
// caps, and cards whose own properties would spoil the card written over them.
#include "sync/dav.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "exchange/book_contacts.h"
#include "exchange/contact.h"
#include "store/record_fields.h"
#include "sync/card.h"
#include "tests/support/hostile_answers.h"
#include "tests/support/temp_folder.h"
#include "text/failure.h"

namespace {

using test_support::davAnswer;
using test_support::repeated;

using carddav::Multistatus;
using carddav::readMultistatus;
using store::record::kMaxListEntries;
using store::record::kMaxTextBytes;
using test_support::TempFolder;
using test_support::writeFile;

const std::string kUrl = "https://dav.example/alice/contacts/";
const std::string kUnreadable = kUrl + ": the server's answer is no XML that can be read: ";

// Every text the answer gave, run together.
std::string allText(const Multistatus& ms) {
  std::string s = ms.syncToken;
  for (const carddav::DavResponse& d : ms.responses)
    s += d.href + d.etag + d.addressData + d.displayName + d.principal + d.homeSet + d.syncToken;
  return s;
}

// What readMultistatus makes of `body`: "read: " and its texts, or the message it refused
// the answer with.
std::string outcome(const std::string& body) {
  try {
    return "read: " + allText(readMultistatus(body, kUrl));
  } catch (const text::Failure& e) {
    return e.what();
  }
}

// Entities that would grow to 10^10 bytes (nested) and to 1 GB (one large entity named
// many times): the answer is refused, or read with the references as no text. Either way
// nothing is expanded, or the test would not end within its memory.
TEST(UntrustedAnswer, EntitiesAreNotExpanded) {
  const std::string nested = test_support::nestedEntities();
  const std::string wide = test_support::wideEntity();
  struct Case {
    std::string_view name;
    std::string body, expected;
  };
  const Case cases[] = {
      {"nested", davAnswer(nested, "&l10;"), kUnreadable + "Detected an entity reference loop"},
      {"nested, named once in a text", davAnswer(nested, "a&l3;b"),
       kUnreadable + "Detected an entity reference loop"},
      {"wide", davAnswer(wide, repeated("&w;", 10'000)), "read: /c/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(c.body), c.expected);
  }
}

// External entities, an external DTD and XInclude naming a file whose text would show up
// in the display name: the file is never read.
TEST(UntrustedAnswer, ReadsNoFile) {
  TempFolder dir("sync_xml_files");
  const std::string secret = dir.file("secret.txt"), dtd = dir.file("ext.dtd");
  writeFile(secret, "SECRET-TEXT");
  writeFile(dtd, "<!ENTITY x \"SECRET-TEXT\">");
  struct Case {
    std::string_view name;
    std::string doctype, text, expected;
  };
  const Case cases[] = {
      {"an external entity",
       "<!DOCTYPE d:multistatus [<!ENTITY x SYSTEM \"file://" + secret + "\">]>", "&x;",
       "read: /c/"},
      {"an external entity by a bare path",
       "<!DOCTYPE d:multistatus [<!ENTITY x SYSTEM \"" + secret + "\">]>", "&x;", "read: /c/"},
      {"an external DTD", "<!DOCTYPE d:multistatus SYSTEM \"file://" + dtd + "\">", "&x;",
       "read: /c/"},
      {"a parameter entity",
       "<!DOCTYPE d:multistatus [<!ENTITY % p SYSTEM \"file://" + dtd + "\"> %p;]>", "&x;",
       kUnreadable + "Entity 'x' not defined"},
      {"XInclude", "",
       "<xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" href=\"file://" + secret +
           "\" parse=\"text\"/>",
       "read: /c/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(davAnswer(c.doctype, c.text)), c.expected);
  }
}

// The same, naming a server on this computer: no connection is ever made to it (the
// parse is over before the check, and libxml2 would fetch synchronously).
TEST(UntrustedAnswer, ReachesNoNetwork) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  socklen_t len = sizeof at;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(at.sin_port)) + "/x";
  struct Case {
    std::string doctype, expected;
  };
  const Case cases[] = {
      {"<!DOCTYPE d:multistatus [<!ENTITY x SYSTEM \"" + url + "\">]>", "read: /c/"},
      {"<!DOCTYPE d:multistatus SYSTEM \"" + url + "\">", "read: /c/"},
      {"<!DOCTYPE d:multistatus [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]>",
       kUnreadable + "Entity 'x' not defined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doctype);
    EXPECT_EQ(outcome(davAnswer(c.doctype, "&x;")), c.expected);
    pollfd p{listener, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "a connection came in";
  }
  ::close(listener);
}

// libxml2's limits on one text stay on: a card of more than 10,000,000 bytes in an answer
// makes the answer unreadable, whether its lines are folded or not.
TEST(UntrustedAnswer, TextPastLibxmlsLimitIsRefused) {
  const std::string head =
      R"(<d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav">)"
      R"(<d:response><d:href>/c/a.vcf</d:href><d:propstat><d:prop><c:address-data>)";
  const std::string tail =
      "</c:address-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
      "</d:response></d:multistatus>";
  struct Case {
    std::string_view name;
    std::string card, expected;
  };
  const Case cases[] = {
      {"one line", "NOTE:" + std::string(kMaxTextBytes, 'a'),
       kUnreadable + "internal error: Huge input lookup"},
      {"folded", "NOTE:" + repeated(std::string(73, 'a') + "\r\n ", kMaxTextBytes / 76 + 1),
       kUnreadable + "internal error: Huge input lookup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(head + c.card + tail), c.expected);
  }
}

// An answer names at most so many resources; one more, and it is refused.
TEST(UntrustedAnswer, NamesAtMostTheLimitOfResources) {
  const auto listing = [](int n) {
    std::string s = R"(<d:multistatus xmlns:d="DAV:">)";
    for (int i = 0; i < n; ++i)
      s += "<d:response><d:href>/c/" + std::to_string(i) + ".vcf</d:href></d:response>";
    return s + "</d:multistatus>";
  };
  EXPECT_EQ(readMultistatus(listing(3), kUrl, 3).responses.size(), 3u);
  try {
    readMultistatus(listing(4), kUrl, 3);
    ADD_FAILURE() << "an answer of 4 was read";
  } catch (const text::Failure& e) {
    EXPECT_STREQ(e.what(), (kUrl + ": the server's answer names more than 3 resources, more "
                                   "than a sync reads")
                               .c_str());
  }
}

exchange::Contact contact(std::string nick) {
  exchange::Contact c;
  c.nick = std::move(nick);
  return c;
}

// A card with a line of more than 10 MB and more numbers than a record holds is cut as the
// import cuts it, and the card written for what is left reads back the same.
TEST(AbsurdCard, GetsTheImportsCaps) {
  const std::string card =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u\r\nNICKNAME:" + std::string(40, 'n') + "\r\nADR:;;" +
      std::string(kMaxTextBytes, 'a') + "b;;;;\r\n" + repeated("TEL:1\r\n", kMaxListEntries + 1) +
      "END:VCARD\r\n";
  const exchange::Contact c = carddav::contactOf(card, "a.vcf");
  EXPECT_EQ(c.nick, std::string(exchange::kNickChars, 'n'));
  EXPECT_EQ(c.address, std::string(kMaxTextBytes, 'a'));
  EXPECT_EQ(c.phones.size(), kMaxListEntries);
  const exchange::Contact back = carddav::contactOf(carddav::cardFor(c, "u", card), "a.vcf");
  EXPECT_TRUE(back == c);
}

// A value that holds CR (quoted-printable or base64 may encode one) is read with "\n" for
// each line break, as the card written for it holds them, so that it reads back the same.
TEST(AbsurdCard, LineBreaksReadAsTheWriterWritesThem) {
  const std::string card =
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab=0Dc;;;;\r\n"
      "TEL;ENCODING=QUOTED-PRINTABLE:1=0D2\r\nEND:VCARD\r\n";
  const exchange::Contact c = carddav::contactOf(card, "a.vcf");
  EXPECT_EQ(c.family, "a\nb\nc");
  ASSERT_EQ(c.phones.size(), 1u);
  EXPECT_EQ(c.phones[0].number, "1\n2");
  EXPECT_TRUE(carddav::contactOf(carddav::cardFor(c, "u", card), "a.vcf") == c);
}

// The card written for the book's record over the server's card keeps the server's own
// properties, and none of them changes what the record reads back as.
TEST(CardOverServers, ReadsBackAsTheBooksRecord) {
  struct Case {
    std::string_view name;
    std::string serverLines;  // beside N, FN and UID
    std::string kept;         // a line the written card keeps
  };
  const Case cases[] = {
      {"the old sex and birthday under names the reader also reads",
       "X-SEX:male\r\nX-PHONEBOOK-BIRTHDAY:1990-01-02\r\nNOTE:n\r\n", "NOTE:n"},
      {"a number under a group of dots", "i.tem1.TEL:555\r\nitem2.NOTE:n\r\n", "item2.NOTE:n"},
      {"a line folded across a blank line", "NOTE:n\r\n\r\n 123\r\n", "NOTE:n123"},
      {"a quoted-printable soft break", "NOTE;ENCODING=QUOTED-PRINTABLE:a=\r\nTEL:1\r\n",
       "NOTE;ENCODING=QUOTED-PRINTABLE:aTEL:1"},
      {"a vCard 2.1 run of base64", "PHOTO;ENCODING=BASE64:AAAA\r\nN\r\nBBBB\r\n\r\n",
       "PHOTO;ENCODING=BASE64:AAAANBBBB"},
      {"a run of bytes that are no UTF-8", "NOTE:" + std::string(80, '\xB7') + "\r\n", ""},
  };
  exchange::Contact edited = contact("Ivan");
  edited.sex = "female";
  edited.birthday = "2000-03-04";
  // As the book holds it once read from a card (the sex in the book's own words).
  const exchange::Contact book = carddav::contactOf(carddav::cardFor(edited, "u", ""), "u.vcf");
  ASSERT_EQ(book.birthday, "2000-03-04");
  ASSERT_FALSE(book.sex.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string server = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u\r\nFN:Old\r\nN:Old;;;;\r\n" +
                               c.serverLines + "END:VCARD\r\n";
    const std::string written = carddav::cardFor(book, "u", server);
    try {
      EXPECT_TRUE(carddav::contactOf(written, "u.vcf") == book) << written;
    } catch (const text::Failure& e) {
      ADD_FAILURE() << e.what() << "\n" << written;
    }
    if (!c.kept.empty()) {
      EXPECT_NE(written.find(c.kept + "\r\n"), std::string::npos) << written;
    }
  }
}

// A UID reads back from the card written with it as it was, whatever text it holds; a
// server's escapes are undone as the vCard reader undoes them.
TEST(CardUid, ReadsBackAsWritten) {
  for (const std::string uid : {"plain-1", "a,b", "a;b\\c", "two\nlines", "urn:uuid:1:2"}) {
    SCOPED_TRACE(uid);
    EXPECT_EQ(carddav::uidOf(carddav::cardFor(contact("n"), uid, "")), uid);
  }
  struct Case {
    std::string_view card, uid;
  };
  const Case cases[] = {
      {"BEGIN:VCARD\r\nUID:a\\,b\\;c\r\nEND:VCARD\r\n", "a,b;c"},
      {"BEGIN:VCARD\r\nUID:a\rNOTE:n\r\nEND:VCARD\r\n", "a"},
      {"BEGIN:VCARD\r\nitem1.uid;VALUE=text:x-1  \r\nEND:VCARD\r\n", "x-1"},
      {"BEGIN:VCARD\r\nUID:lo\r\n ng\r\nEND:VCARD\r\n", "long"},
      {"BEGIN:VCARD\r\nUID;X-P=\"a:b\":c\r\nEND:VCARD\r\n", "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    EXPECT_EQ(carddav::uidOf(c.card), c.uid);
  }
}

}  // namespace
