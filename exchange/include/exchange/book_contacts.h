#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact.h"
#include "store/phone_book.h"
#include "store/record_fields.h"
#include "store/record_table.h"

// The book side of the exchange: the records of a book as contacts, and contacts as new
// records at the end of a book. Records are read through the record table as the window
// reads them (store/record_table.h) and written as the window writes a record; opening
// and saving the book stay with the store.
namespace exchange {

// The text limits of the book: what the window's lists and descriptions hold.
inline constexpr std::size_t kGroupChars = 30;
inline constexpr std::size_t kNickChars = 30;
inline constexpr std::size_t kDescriptionChars = 20;

// The record as a contact. An address that is empty and a number that is empty (with its
// description) are left out, as the window leaves them out when it shows the record.
Contact contactOf(const store::RecordView& record);
// How many addresses and numbers contactOf(record) keeps, without making the contact.
std::size_t keptEmails(const store::RecordView& record);
std::size_t keptPhones(const store::RecordView& record);

// Every record of the table, or of the open book, in order.
std::vector<Contact> readContacts(const store::RecordTable& records);
std::vector<Contact> readContacts(const store::PhoneBook& book);

// Makes `contact` fit the book: a group or nick longer than 30 characters and a
// description longer than 20 are cut to that many, and characters no book can hold are
// left out; so are the bytes of any other value past the 10,000,000 the book's reader reads
// in one text (up to a whole character), and the addresses and numbers past the 100,000 a
// record holds. Returns one message for each value it changed, placed at the line of `file`
// the value was read from (Contact::lineOf).
std::vector<std::string> fitToBook(Contact& contact, std::string_view file);

// The record content of `contact`, its texts moved out: the fields as the window writes
// them, no description and nothing after the fields. The contact must fit the book
// (fitToBook).
store::record::Content recordContent(Contact contact);

// Appends each contact as a record at the end of the open book, its texts moved out of
// `contacts` as it goes; nothing is written to a file. The contacts must fit the book
// (fitToBook).
void appendContacts(store::PhoneBook& book, std::vector<Contact> contacts);

}  // namespace exchange
