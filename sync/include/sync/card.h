#pragma once

#include <string>
#include <string_view>

#include "exchange/contact.h"

// One contact as a card on the server: its UID, the card the sync writes for a record, and
// what the server's card holds that the book has no field for, which a change made in the
// book keeps.
namespace carddav {

// The UID of a card ("" when it has none).
std::string uidOf(std::string_view card);

// The card for `contact` with `uid`; `server` (may be empty) is the server's last card for
// it, whose properties that no field of the book holds (a photo, a note, ...) are kept, and
// its own lines where the book holds the same (its display name while the names stand, a
// number or an e-mail address with the types the book has no field for).
std::string cardFor(const exchange::Contact& contact, const std::string& uid,
                    std::string_view server);

// `card` (as cardFor writes it) with `mark` after its display name (FN), unless it ends so
// already: the card of a conflict's other version says so where a phone shows a contact.
// `mark` holds no character a text value escapes.
std::string withMarkedDisplayName(std::string_view card, std::string_view mark);

// The contact of a card as the book would hold it (every line break "\n", cut to the
// book's limits); throws text::Failure naming `where` for a card that cannot be read.
exchange::Contact contactOf(std::string_view card, const std::string& where);

// A digest of what the book keeps of a contact, to tell whether it changed.
std::string digestOf(const exchange::Contact& contact);

// A new UID.
std::string newUid();

}  // namespace carddav
