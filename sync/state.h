#pragma once

#include <map>
#include <string>

// What the book and the address book held when last in step, kept beside the book in a
// hidden file named after it (".BOOK.xml.sync"): the collection's URL and the user name,
// the collection's sync-token, and for each card its UID, href, ETag and a digest of the content
// both sides had. No password is ever kept here.
namespace carddav {

struct CardState {
  std::string href;
  std::string etag;
  std::string digest;
};

struct SyncState {
  std::string collection;
  std::string user;
  // The collection's sync-token (RFC 6578) when the cards were listed; empty where the
  // server gives none.
  std::string syncToken;
  std::map<std::string, CardState> cards;  // by UID
};

std::string statePathFor(const std::string& book);
// The state in `path`; an empty one when there is no file. Throws text::Failure for a file
// that is there but cannot be read.
SyncState loadState(const std::string& path);
// Replaces the file safely: the old state or the new one, whole.
void saveState(const std::string& path, const SyncState& state);

}  // namespace carddav
