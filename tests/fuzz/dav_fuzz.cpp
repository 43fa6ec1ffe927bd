// A CardDAV server's answer of any bytes, read as a multistatus (the answers to discovery,
// listing and addressbook-multiget alike): it is refused with a message that names the
// server's URL on one line, or read into responses that each have an href. Every card in
// it, and the bytes themselves when they begin as a card, go through the sync's card
// path: a card is read into a contact that fits the book, or refused; the card written for
// that contact (keeping what the server's card holds beside the book's fields) reads back
// as the same contact with the same digest and UID, so that a second run sees nothing
// changed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "exchange/book_contacts.h"
#include "exchange/vcard.h"
#include "store/record_fields.h"
#include "sync/card.h"
#include "sync/dav.h"
#include "sync/http.h"
#include "tests/fuzz/fuzz_support.h"
#include "text/failure.h"
#include "text/text.h"

using fuzz_support::check;

namespace {

const std::string kUrl = "https://dav.example/c/";

void checkFits(const exchange::Contact& c) {
  check(text::length(c.group) <= exchange::kGroupChars, "a group is longer than the book's");
  check(text::length(c.nick) <= exchange::kNickChars, "a nick is longer than the book's");
  for (const std::string* s :
       {&c.family, &c.name, &c.patronymic, &c.sex, &c.birthday, &c.icq, &c.address})
    check(s->size() <= store::record::kMaxTextBytes && fuzz_support::isUtf8(*s),
          "a field does not fit the book");
  check(c.emails.size() <= store::record::kMaxListEntries &&
            c.phones.size() <= store::record::kMaxListEntries,
        "a list is longer than a record holds");
  for (const exchange::Phone& p : c.phones)
    check(text::length(p.description) <= exchange::kDescriptionChars,
          "a description is longer than the book's");
}

void checkCard(std::string_view card) {
  exchange::Contact c;
  try {
    c = carddav::contactOf(card, "card");
  } catch (const text::Failure&) {
    return;  // the sync leaves such a card on the server as it is
  }
  checkFits(c);
  std::string uid = carddav::uidOf(card);
  if (uid.empty()) uid = "fallback";
  // Written as the book's own card and over the server's, as a change in the book is.
  for (std::string_view server : {std::string_view(), card}) {
    const std::string written = carddav::cardFor(c, uid, server);
    exchange::Contact back;
    try {
      back = carddav::contactOf(written, "written");
    } catch (const text::Failure& e) {
      std::fprintf(stderr, "%s\n%s\n", written.c_str(), e.what());
      fuzz_support::fail("the card written for a contact cannot be read");
    }
    if (!(back == c) || carddav::digestOf(back) != carddav::digestOf(c)) {
      std::fprintf(stderr, "%s\n", written.c_str());
      fuzz_support::fail("the card written for a contact reads back as another");
    }
    if (carddav::uidOf(written) != uid) {
      std::fprintf(stderr, "%s\n[%s]\n", written.c_str(), uid.c_str());
      fuzz_support::fail("the card written for a contact reads back with another UID");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (exchange::vcard::looksLikeVcard(bytes)) checkCard(bytes);
  carddav::Multistatus ms;
  try {
    ms = carddav::readMultistatus(bytes, kUrl);
  } catch (const text::Failure& e) {
    const std::string_view what = e.what();
    check(what.substr(0, kUrl.size() + 2) == kUrl + ": ", "a refusal does not name the server");
    check(what.find_first_of("\r\n") == std::string_view::npos, "a refusal breaks a line");
    return 0;
  }
  for (const carddav::DavResponse& d : ms.responses) {
    check(!d.href.empty(), "a response without an href is kept");
    carddav::hrefKey(carddav::resolve(kUrl, d.href));
    if (!d.principal.empty()) carddav::resolve(d.href, d.principal);
    if (!d.homeSet.empty()) carddav::resolve(d.href, d.homeSet);
    if (!d.addressData.empty()) checkCard(d.addressData);
  }
  return 0;
}
