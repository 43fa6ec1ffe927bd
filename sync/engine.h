#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "sync/http.h"

// One run of the sync: the collection found, both sides listed and every changed card
// fetched, then the book written once, then the server's changes made one by one, and the
// state kept. A run stopped at any point leaves each change done or not done, and the next
// run finds its way from there: cards are matched by UID, and content equal on both sides
// is in step whatever the state says.
namespace carddav {

// The server refused a card or a request; the run goes on with the other cards.
class Refused : public text::Failure {
 public:
  using text::Failure::Failure;
};

// The window has the book open (it holds the book's lock): nothing was done on either side.
class BookOpen : public Refused {
 public:
  explicit BookOpen(const std::string& book);
};

// Whether the window (another program) holds the lock of the book at `book` now.
bool bookOpenElsewhere(const std::string& book);

struct Options {
  std::string book;
  std::string url;         // the collection or the server; empty: the one kept
  std::string collection;  // the address book's name, when the server has several
  std::string user;
  std::string caFile;
  bool terminal = false;
  bool skipIfOpen = false;  // a book the window has open is left for the next run, not refused
};

struct Side {
  std::size_t created = 0, changed = 0, deleted = 0;
};

struct Summary {
  std::string collection;
  Side book, server;
  std::vector<std::string> conflicts;  // the nicks kept twice
  std::vector<std::string> refused;    // messages of cards the server refused
  std::size_t requests = 0;
};

// The address book collection at or under `url`; throws a usage error text (text::Failure)
// listing the collections when there are several and `name` picks none.
std::string findCollection(Http& http, const std::string& url, const std::string& name,
                           std::size_t& requests);

Summary syncBook(const Options& options, Http& http, const std::string& collection,
                 std::ostream& err);

}  // namespace carddav
