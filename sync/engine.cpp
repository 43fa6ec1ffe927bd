#include "engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "exchange/book_contacts.h"
#include "state.h"
#include "store/book_lock.h"
#include "store/phone_book.h"
#include "store/record_fields.h"
#include "sync/card.h"
#include "sync/dav.h"

namespace carddav {
namespace {

constexpr std::size_t kBatch = 200;
constexpr std::string_view kUidName = "uid";
constexpr std::string_view kOtherVersion = " (другая версия)";

std::string percentPath(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~' || c == '@') {
      out += static_cast<char>(c);
    } else {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", c);
      out += b;
    }
  }
  return out;
}

std::size_t utf8Chars(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The nick of the server's version kept beside the book's, within the nick's 30
// characters.
std::string otherVersionNick(const std::string& nick) {
  const std::size_t room = exchange::kNickChars - utf8Chars(kOtherVersion);
  std::string cut;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < nick.size(); ++i) {
    if ((static_cast<unsigned char>(nick[i]) & 0xC0) != 0x80 && chars++ == room) break;
    cut += nick[i];
  }
  return cut + std::string(kOtherVersion);
}

// The record content of a contact, with its UID after the fields.
store::record::Content contentWithUid(exchange::Contact c, const std::string& uid) {
  store::record::Content content = exchange::recordContent(std::move(c));
  content.trailing.emplace_back(std::string(kUidName), uid);
  return content;
}

struct Local {
  std::size_t pos;
  exchange::Contact contact;
  std::string digest;
};

struct Remote {
  std::string href;
  std::string etag;
  std::optional<std::string> card;  // fetched: it changed since the last run, or is new
  bool gone = false;                // deleted since it was listed: the fetch answered 404 for it
};

std::string collectionKey(const std::string& url) {
  std::string k = hrefKey(url);
  if (k.empty() || k.back() != '/') k += '/';
  return k;
}

// The server's answer to a request that is not one it should give: a fault of the server's
// (5xx) is a refusal; any other (a 404, a 405) says that `url` is no address book.
[[noreturn]] void answeredWith(const std::string& url, std::string_view task, long status) {
  if (status >= 500)
    throw Refused(url + ": the server failed to " + std::string(task) + " (" +
                  std::to_string(status) + ")");
  throw Unreachable(url + ": the server answered PROPFIND with " + std::to_string(status) +
                    "; is this a CardDAV address book?");
}

// `task` names the request in a message: "list the address book's cards".
Multistatus propfind(Http& http, const std::string& url, int depth, std::string_view props,
                     std::string_view task, std::size_t& requests, bool follow = false) {
  ++requests;
  const Response r = http.send(
      "PROPFIND", url, propfindBody(props),
      {"Depth: " + std::to_string(depth), "Content-Type: application/xml; charset=utf-8"}, follow);
  if (r.status != 207) answeredWith(url, task, r.status);
  Multistatus ms = readMultistatus(r.body, r.effectiveUrl);
  for (DavResponse& d : ms.responses) d.href = resolve(r.effectiveUrl, d.href);
  return ms;
}

// Runs `fetch`, a step before anything is changed on either side; its failure says so.
template <class Fetch>
auto beforeAnyChange(Fetch&& fetch) {
  try {
    return fetch();
  } catch (const Unreachable& e) {
    throw Unreachable(std::string(e.what()) + "; nothing was changed");
  } catch (const text::Failure& e) {
    throw Refused(std::string(e.what()) + "; nothing was changed");
  }
}

// The collection's cards with their ETags. Where the last run kept the collection's
// sync-token (RFC 6578) and the server gives the same token now, nothing has changed there
// since: the cards are those of the state, and one request has told so. Else every card is
// listed, with the token for the next run, which `state` receives. (The sync-collection
// report, which would name only what changed, is not trusted for that: Xandikos leaves
// deleted cards out of it.)
constexpr std::string_view kListing = "list the address book's cards";

std::vector<DavResponse> listCards(Http& http, const std::string& collection, SyncState& state,
                                   std::size_t& requests) {
  const auto tokenOf = [&](const Multistatus& ms) {
    for (const DavResponse& d : ms.responses)
      if (collectionKey(d.href) == collectionKey(collection)) return d.syncToken;
    return std::string();
  };
  if (!state.syncToken.empty() && tokenOf(propfind(http, collection, 0, "<d:sync-token/>", kListing,
                                                   requests)) == state.syncToken) {
    std::vector<DavResponse> out;
    for (const auto& [uid, c] : state.cards) {
      DavResponse d;
      d.href = c.href;
      d.etag = c.etag;
      out.push_back(std::move(d));
    }
    return out;
  }
  Multistatus ms = propfind(http, collection, 1, "<d:getetag/><d:resourcetype/><d:sync-token/>",
                            kListing, requests);
  state.syncToken = tokenOf(ms);
  return std::move(ms.responses);
}

}  // namespace

std::string findCollection(Http& http, const std::string& url, const std::string& name,
                           std::size_t& requests) {
  constexpr std::string_view kProps =
      "<d:resourcetype/><d:displayname/><d:current-user-principal/>";
  constexpr std::string_view kFinding = "tell where the address book is";
  Multistatus here = propfind(http, url, 0, kProps, kFinding, requests, true);
  std::string principal;
  for (const DavResponse& d : here.responses) {
    if (d.addressBook) return d.href;
    if (!d.principal.empty()) principal = resolve(d.href, d.principal);
  }
  if (principal.empty()) {
    Multistatus known =
        propfind(http, resolve(url, "/.well-known/carddav"), 0, kProps, kFinding, requests, true);
    for (const DavResponse& d : known.responses)
      if (!d.principal.empty()) principal = resolve(d.href, d.principal);
  }
  if (principal.empty()) throw Unreachable(url + ": no CardDAV address book is found there");
  std::string home;
  for (const DavResponse& d :
       propfind(http, principal, 0, "<card:addressbook-home-set/>", kFinding, requests).responses)
    if (!d.homeSet.empty()) home = resolve(d.href, d.homeSet);
  if (home.empty()) throw Unreachable(principal + ": the server names no address book home");
  std::vector<DavResponse> books;
  for (DavResponse& d : propfind(http, home, 1, kProps, kFinding, requests).responses)
    if (d.addressBook) books.push_back(std::move(d));
  if (books.empty()) throw Unreachable(home + ": the server holds no address book for this user");
  const auto lastSegment = [](std::string h) {
    while (!h.empty() && h.back() == '/') h.pop_back();
    return hrefKey(h.substr(h.rfind('/') + 1));
  };
  for (const DavResponse& d : books)
    if (books.size() == 1 ||
        (!name.empty() && (d.displayName == name || lastSegment(d.href) == name)))
      return d.href;
  std::string list;
  for (const DavResponse& d : books)
    list += "\n  " + lastSegment(d.href) +
            (d.displayName.empty() ? "" : " (\"" + d.displayName + "\")") + "  " + d.href;
  throw text::Failure(
      (name.empty() ? "the server holds several address books; name one with --collection NAME:"
                    : "no address book is named \"" + name + "\"; the server holds:") +
      list);
}

BookOpen::BookOpen(const std::string& book)
    : Refused(book + ": is open in the phone book's window; close the window and sync again") {}

bool bookOpenElsewhere(const std::string& book) {
  return store::BookLock(store::bookFileOf(book)).heldElsewhere();
}

Summary syncBook(const Options& o, Http& http, const std::string& collection, std::ostream& err) {
  Summary sum;
  sum.collection = collection;
  const std::string statePath = statePathFor(o.book);
  SyncState state = loadState(statePath);
  if (!state.collection.empty() && collectionKey(state.collection) != collectionKey(collection))
    throw text::Failure(o.book + ": the book was synced with " + state.collection + ", not with " +
                        collection + "; remove " + statePath +
                        " to sync it with another address book");
  const SyncState before = state;
  state.collection = collection;
  state.user = o.user;

  // The book, opened as the window opens it and as an import does: its lock is taken and
  // held for the whole run, and a run while the window has it open is refused before its
  // cards are listed.
  store::PhoneBook book;
  struct stat st {};
  if (::stat(o.book.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw Refused(o.book + ": is a folder, not a phone book");
    if (!book.load(o.book)) {
      std::string reason = book.parseError().reason;
      while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
      throw Refused(o.book + ": not a phone book that can be read: " + reason);
    }
    if (book.rootName() != "parent")
      throw Refused(o.book + ": not a phone book: its root element is <" + book.rootName() +
                    ">, a phone book's is <parent>");
  } else if (errno == ENOENT) {
    book.openNew(o.book);
  } else {
    throw Refused(o.book + ": cannot be read: " + std::strerror(errno));
  }
  if (book.heldElsewhere()) throw BookOpen(o.book);
  if (!book.unwritable().empty())
    throw Refused(o.book + ": cannot be written: " + book.unwritable());

  // The book's side: each record's UID is the text of its first <uid> after the fields.
  std::map<std::string, Local> local;
  std::vector<std::size_t> unnamed;  // records with no UID yet, or another record's
  const std::vector<exchange::Contact> contacts = exchange::readContacts(book);
  for (std::size_t pos = 0; pos < contacts.size(); ++pos) {
    const exchange::Contact& c = contacts[pos];
    const std::string uid = book.keptText(pos, kUidName);
    if (uid.empty() || local.count(uid) != 0) {
      if (!c.empty()) unnamed.push_back(pos);
    } else {
      local[uid] = Local{pos, c, digestOf(c)};
    }
  }

  // The server's side: every card with its ETag, and those that changed fetched.
  std::map<std::string, std::string> uidByHref;
  for (const auto& [uid, c] : state.cards) uidByHref[hrefKey(c.href)] = uid;
  std::map<std::string, Remote> remote;  // by UID
  std::vector<Remote> toFetch;
  beforeAnyChange([&] {
    for (DavResponse& d : listCards(http, collection, state, sum.requests)) {
      if (d.collection || collectionKey(d.href) == collectionKey(collection)) continue;
      if (d.status != 0 && (d.status < 200 || d.status >= 300)) continue;
      const auto known = uidByHref.find(hrefKey(d.href));
      // A card is fetched when it is new or changed, and when the book's record changed: the
      // card written for it keeps what the server's card holds beside the book's fields.
      const auto own = known != uidByHref.end() ? local.find(known->second) : local.end();
      const bool bookChanged =
          own != local.end() && own->second.digest != state.cards[known->second].digest;
      if (known != uidByHref.end() && state.cards[known->second].etag == d.etag &&
          !d.etag.empty() && !bookChanged)
        remote[known->second] = Remote{d.href, d.etag, std::nullopt};
      else
        toFetch.push_back(Remote{d.href, d.etag, std::nullopt});
    }
    for (std::size_t from = 0; from < toFetch.size(); from += kBatch) {
      std::vector<std::string> hrefs;
      std::map<std::string, Remote*> byKey;
      for (std::size_t i = from; i < std::min(toFetch.size(), from + kBatch); ++i) {
        hrefs.push_back(hrefKey(toFetch[i].href));
        byKey[hrefKey(toFetch[i].href)] = &toFetch[i];
      }
      if (o.terminal)
        err << "\r\033[KFetching cards: " << from * 100 / toFetch.size() << "%" << std::flush;
      ++sum.requests;
      const Response r = http.send("REPORT", collection, multigetBody(hrefs),
                                   {"Depth: 1", "Content-Type: application/xml; charset=utf-8"});
      if (r.status >= 500)
        throw Refused(collection + ": the server failed to give the cards asked for (" +
                      std::to_string(r.status) + ")");
      if (r.status != 207)
        throw Unreachable(collection + ": the server answered the fetch of cards with " +
                          std::to_string(r.status));
      std::optional<Multistatus> got;
      try {
        got = readMultistatus(r.body, collection);
      } catch (const text::Failure&) {
        // An answer the XML reader refuses: one card in it may be past what libxml2 reads in
        // one text (10,000,000 bytes). The cards of this batch are then fetched one by one,
        // so that a card the book cannot take spoils no other; one the server does not give
        // stops the run below, as it would have.
        for (std::size_t i = from; i < std::min(toFetch.size(), from + kBatch); ++i) {
          Remote& card = toFetch[i];
          ++sum.requests;
          const Response g = http.send("GET", resolve(collection, card.href), "", {});
          card.gone = g.status == 404;
          if (g.status < 200 || g.status >= 300) continue;
          card.card = g.body;
          if (!g.etag.empty()) card.etag = g.etag;
        }
        continue;
      }
      for (DavResponse& d : got->responses) {
        const auto it = byKey.find(hrefKey(resolve(collection, d.href)));
        if (it == byKey.end()) continue;
        it->second->gone = d.status == 404;
        if (d.addressData.empty()) continue;
        it->second->card = std::move(d.addressData);
        if (!d.etag.empty()) it->second->etag = d.etag;
      }
    }
    if (o.terminal && !toFetch.empty()) err << "\r\033[K" << std::flush;
  });
  std::map<std::string, exchange::Contact> fetched;  // by UID
  std::map<std::string, std::string> serverCard;     // by UID
  for (Remote& r : toFetch) {
    if (r.gone) continue;  // deleted meanwhile: as if it had not been listed
    if (!r.card) throw Refused(r.href + ": the server did not give this card; nothing was changed");
    std::string uid = uidOf(*r.card);
    if (uid.empty()) {
      std::string h = hrefKey(r.href);
      uid = h.substr(h.rfind('/') + 1);
      if (uid.size() > 4 && uid.substr(uid.size() - 4) == ".vcf") uid.resize(uid.size() - 4);
    }
    try {
      fetched[uid] = contactOf(*r.card, r.href);
    } catch (const std::exception& e) {
      sum.refused.push_back(r.href +
                            ": the card cannot be read, so it is left as it is: " + e.what());
      state.cards.erase(uid);
      local.erase(uid);
      continue;
    }
    serverCard[uid] = *r.card;
    remote[uid] = std::move(r);
  }

  // The plan: the book's changes now, the server's after the book is written.
  struct Put {
    std::string uid, href, ifMatch, card, digest, nick;
  };
  struct Del {
    std::string uid, href, etag;
  };
  std::vector<Put> puts;
  std::vector<Del> dels;
  std::vector<std::pair<std::size_t, exchange::Contact>> replaces;
  std::vector<std::size_t> removes;
  std::vector<std::pair<exchange::Contact, std::string>> appends;
  const auto newHref = [&](const std::string& uid) {
    return collection + (collection.back() == '/' ? "" : "/") + percentPath(uid) + ".vcf";
  };
  const auto inStep = [&](const std::string& uid, const std::string& href, const std::string& etag,
                          const std::string& digest) {
    state.cards[uid] = CardState{href, etag, digest};
  };
  // A copy of the server's version kept by an earlier run that stopped before its state was
  // kept: the record (or the card) is there already, under a UID the state does not know.
  const auto copyKept = [&](const std::string& digest) {
    const auto isCopy = [&](const std::string& uid, const std::string& d) {
      return d == digest && before.cards.count(uid) == 0;
    };
    return std::any_of(local.begin(), local.end(),
                       [&](const auto& l) { return isCopy(l.first, l.second.digest); }) ||
           std::any_of(fetched.begin(), fetched.end(),
                       [&](const auto& f) { return isCopy(f.first, digestOf(f.second)); });
  };
  // Both changed: the server's version becomes a second record and card, and the book's
  // goes to the server over it. The state holds the server's version at once, so that a
  // run stopped before the book's version is written finds the book's alone changed.
  const auto keepBoth = [&](const std::string& uid, const Local& l, const Remote& r,
                            const exchange::Contact& theirs) {
    exchange::Contact copy = theirs;
    copy.nick = otherVersionNick(theirs.nick);
    sum.conflicts.push_back(l.contact.nick + " (the server's version is kept as \"" + copy.nick +
                            "\")");
    if (!copyKept(digestOf(copy))) {
      const std::string copyUid = newUid();
      appends.emplace_back(copy, copyUid);
      // Its display name says it too: a phone shows that, not the nick.
      puts.push_back(
          Put{copyUid, newHref(copyUid), "",
              withMarkedDisplayName(cardFor(copy, copyUid, serverCard[uid]), kOtherVersion),
              digestOf(copy), copy.nick});
    }
    inStep(uid, r.href, r.etag, digestOf(theirs));
    puts.push_back(Put{uid, r.href, r.etag, cardFor(l.contact, uid, serverCard[uid]), l.digest,
                       l.contact.nick});
  };
  std::set<std::string> uids;
  for (const auto& [u, _] : state.cards) uids.insert(u);
  for (const auto& [u, _] : local) uids.insert(u);
  for (const auto& [u, _] : remote) uids.insert(u);
  for (const std::string& uid : uids) {
    const auto s = before.cards.find(uid);
    const bool hasS = s != before.cards.end() && state.cards.count(uid) != 0;
    const auto l = local.find(uid);
    const auto r = remote.find(uid);
    const bool hasL = l != local.end(), hasR = r != remote.end();
    const auto f = fetched.find(uid);
    const std::optional<std::string> rDigest =
        f != fetched.end() ? std::optional(digestOf(f->second)) : std::nullopt;
    const bool lChanged = hasL && (!hasS || l->second.digest != s->second.digest);
    const bool rChanged = hasR && rDigest && (!hasS || *rDigest != s->second.digest);
    if (hasL && hasR) {
      if (rDigest && *rDigest == l->second.digest) {
        inStep(uid, r->second.href, r->second.etag, l->second.digest);
      } else if (lChanged && rChanged) {
        keepBoth(uid, l->second, r->second, f->second);
      } else if (rChanged) {
        replaces.emplace_back(l->second.pos, f->second);
        inStep(uid, r->second.href, r->second.etag, *rDigest);
      } else if (lChanged) {
        puts.push_back(Put{uid, r->second.href, r->second.etag,
                           cardFor(l->second.contact, uid, serverCard[uid]), l->second.digest,
                           l->second.contact.nick});
      } else {
        inStep(uid, r->second.href, r->second.etag, s->second.digest);
      }
    } else if (hasL) {
      if (hasS && !lChanged) {
        removes.push_back(l->second.pos);  // deleted on the server
        state.cards.erase(uid);
      } else {
        puts.push_back(Put{uid, newHref(uid), "", cardFor(l->second.contact, uid, ""),
                           l->second.digest, l->second.contact.nick});
      }
    } else if (hasR) {
      if (hasS && !rChanged) {
        dels.push_back(Del{uid, r->second.href, r->second.etag});  // deleted in the book
      } else {
        exchange::Contact c = f != fetched.end() ? f->second : exchange::Contact{};
        appends.emplace_back(c, uid);
        inStep(uid, r->second.href, r->second.etag, *rDigest);
      }
    } else {
      state.cards.erase(uid);  // gone on both sides
    }
  }
  // A record with no UID gets one, written with its fields; whatever else the record kept
  // after them stays after the UID (an empty <uid>, another record's), so that the new one
  // is the first that holds a text.
  for (std::size_t pos : unnamed) {
    const std::string uid = newUid();
    const exchange::Contact& c = contacts.at(pos);
    book.replaceRecord(pos, contentWithUid(c, uid));
    puts.push_back(Put{uid, newHref(uid), "", cardFor(c, uid, ""), digestOf(c), c.nick});
  }

  // The book, written once, by the store's save: the records not changed keep their bytes.
  // A replaced record keeps its UID and what else it held after the fields.
  for (const auto& [pos, c] : replaces) book.replaceRecord(pos, exchange::recordContent(c));
  for (const auto& [c, uid] : appends) book.appendRecord(contentWithUid(c, uid));
  std::sort(removes.rbegin(), removes.rend());
  for (std::size_t pos : removes) book.removeRecord(pos);
  sum.book = Side{appends.size(), replaces.size(), removes.size()};
  if (!replaces.empty() || !appends.empty() || !removes.empty() || !unnamed.empty())
    book.save(o.book);

  // The state, kept whenever it moved on: once the book is written (a run stopped after it
  // finds the book's side done), and again after the server's changes, or when a request
  // for them gets no answer.
  SyncState kept = before;
  const auto keepState = [&] {
    const auto same = [](const auto& a, const auto& b) {
      return a.first == b.first && a.second.href == b.second.href &&
             a.second.etag == b.second.etag && a.second.digest == b.second.digest;
    };
    if (state.collection != kept.collection || state.user != kept.user ||
        state.syncToken != kept.syncToken || state.cards.size() != kept.cards.size() ||
        !std::equal(state.cards.begin(), state.cards.end(), kept.cards.begin(), same)) {
      saveState(statePath, state);
      kept = state;
    }
  };
  keepState();

  // The server, card by card. A request that gets no answer stops the run; the next one
  // finds what was done by the cards' content.
  try {
    for (const Put& p : puts) {
      std::vector<std::string> h = {"Content-Type: text/vcard; charset=utf-8"};
      h.push_back(p.ifMatch.empty() ? "If-None-Match: *" : "If-Match: " + p.ifMatch);
      ++sum.requests;
      const Response r = http.send("PUT", p.href, p.card, h);
      if (r.status >= 200 && r.status < 300) {
        inStep(p.uid, p.href, r.etag, p.digest);
        (p.ifMatch.empty() ? sum.server.created : sum.server.changed) += 1;
      } else if (r.status == 412) {
        sum.refused.push_back(p.href + " (\"" + p.nick + "\"): the card changed on the server " +
                              "meanwhile (412); the next sync keeps both versions");
      } else {
        sum.refused.push_back(p.href + " (\"" + p.nick + "\"): the server refused the card (" +
                              std::to_string(r.status) + ")");
      }
    }
    for (const Del& d : dels) {
      ++sum.requests;
      const Response r = http.send("DELETE", d.href, "", {"If-Match: " + d.etag});
      if ((r.status >= 200 && r.status < 300) || r.status == 404) {
        state.cards.erase(d.uid);
        ++sum.server.deleted;
      } else {
        sum.refused.push_back(d.href + ": the server refused to delete the card (" +
                              std::to_string(r.status) + ")");
      }
    }
  } catch (const Unreachable& e) {
    keepState();
    throw Unreachable(std::string(e.what()) + "; the next sync finishes what this one began");
  }
  keepState();
  return sum;
}

}  // namespace carddav
