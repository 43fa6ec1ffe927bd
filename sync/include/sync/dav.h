#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The WebDAV and CardDAV bodies the sync sends, and the multistatus answers it reads. An
// answer is untrusted input: it is read by the store's guarded reader (no network, no DTD,
// no entity substitution), by the local names of its elements.
namespace carddav {

struct DavResponse {
  std::string href;
  int status = 0;  // of the response, or of its first propstat
  std::string etag;
  std::string addressData;
  std::string displayName;
  bool addressBook = false;  // resourcetype holds an addressbook
  bool collection = false;
  std::string principal;  // current-user-principal's href
  std::string homeSet;    // addressbook-home-set's href
  std::string syncToken;  // a collection's sync-token
};

struct Multistatus {
  std::vector<DavResponse> responses;
  std::string syncToken;
};

// The most resources one answer may name: a collection and a million cards in it. A server
// that names more is refused before their texts are copied out of the answer, whose own
// size Http::kLimit bounds.
inline constexpr std::size_t kMaxResponses = 1'000'001;

// Reads a 207 answer; throws text::Failure naming `url` for one that is no multistatus, or
// that names more than `maxResponses` resources.
Multistatus readMultistatus(std::string_view body, const std::string& url,
                            std::size_t maxResponses = kMaxResponses);

std::string propfindBody(std::string_view props);
// addressbook-multiget of `hrefs` (paths as the server gave them).
std::string multigetBody(const std::vector<std::string>& hrefs);

// The path of an href, its escapes undone, for comparing hrefs the server spells otherwise.
std::string hrefKey(std::string_view href);

}  // namespace carddav
