#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact.h"
#include "exchange/read_report.h"

// CSV files of contacts: one header row of named columns, RFC 4180 quoting. Written as
// UTF-8 with a byte-order mark (what spreadsheet programs open correctly) and CRLF rows,
// the e-mail addresses and the phones in numbered columns. Read: this program's own files
// and the common columns of the big mail and phone exporters ("First Name", "Last Name",
// "E-mail Address", "Mobile Phone", "Phone 1 - Value", ...), comma, semicolon or tab
// separated, UTF-8, UTF-16 or Windows-1251. The columns are the table in the README.
namespace exchange::csv {

// The header row and one row per contact.
std::string write(const std::vector<Contact>& contacts);

// The same file in parts, for contacts written a few at a time: the header row for `mails`
// e-mail columns and `phones` phone columns (each at least 1, and at least as many as any
// contact has), and the rows of `contacts` under it.
std::string header(std::size_t mails, std::size_t phones);
std::string rows(const std::vector<Contact>& contacts, std::size_t mails, std::size_t phones);

// The contacts of the file `file` whose bytes are `bytes`. Throws InputError when the first
// row names no column a contact has, or a quoted value never ends; nothing of the file is
// then used.
ReadReport read(std::string_view bytes, std::string_view file, const Progress& progress = {});

}  // namespace exchange::csv
