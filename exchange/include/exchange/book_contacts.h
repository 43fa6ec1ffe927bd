#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact.h"
#include "store/xml.h"

// The book side of the exchange: the records of a book as contacts, and contacts as new
// records at the end of a book. Fields are read by position as the window reads them
// (store/record_layout.h); records are written as the window writes an applied record.
// Opening and saving the book stay with the store.
namespace exchange {

// The text limits of the book: what the window's lists and descriptions hold.
inline constexpr std::size_t kGroupChars = 30;
inline constexpr std::size_t kNickChars = 30;
inline constexpr std::size_t kDescriptionChars = 20;

// Every record of the book, in order. An address that is empty and a number that is empty
// (with its description) are left out, as the window leaves them out when it shows the
// record.
std::vector<Contact> readContacts(store::Element root);

// Makes `contact` fit the book: a group or nick longer than 30 characters and a
// description longer than 20 are cut to that many, and characters no book can hold are
// left out; so are the bytes of any other value past the 10,000,000 the book's reader reads
// in one text (up to a whole character), and the addresses and numbers past the 100,000 a
// record holds. Returns one message for each value it changed, placed at the line of `file`
// the value was read from (Contact::lineOf).
std::vector<std::string> fitToBook(Contact& contact, std::string_view file);

// Appends each contact as a record, the last child of `doc`'s root; nothing is written to
// a file. The contacts must fit the book (fitToBook).
void appendContacts(store::Document& doc, const std::vector<Contact>& contacts);

}  // namespace exchange
