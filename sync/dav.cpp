/*
 * Builds the XML bodies of CardDAV requests and turns multistatus answers into DavResponse values.
 * readMultistatus walks the responses and hands the properties of successful propstats to
 * readProp; the helpers answer a missing element or status with an empty element or 0, so absence
 * needs no exception. hrefKey gives the form in which hrefs are compared, since the same path can
 * be written in different ways.
 */
#include "sync/dav.h"

#include "store/xml.h"
#include "text/failure.h"

namespace carddav {
namespace {

std::string escapeXml(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

store::Element childNamed(store::Element e, std::string_view name) {
  for (store::Element c : e.children())
    if (c.name() == name) return c;
  return {};
}

int statusOf(const std::string& line) {
  // "HTTP/1.1 200 OK"
  const std::size_t sp = line.find(' ');
  if (sp == std::string::npos) return 0;
  try {
    // "HTTP/1.1 404 Not Found" gives 404. stoi throws when no number stands there, and that counts
    // as no status, 0.
    return std::stoi(line.substr(sp + 1, 3));
  } catch (const std::exception&) {
    return 0;
  }
}

void readProp(store::Element prop, DavResponse& r) {
  for (store::Element p : prop.children()) {
    const std::string n = p.name();
    if (n == "getetag") {
      r.etag = p.text();
    } else if (n == "address-data") {
      r.addressData = p.text();
    } else if (n == "displayname") {
      r.displayName = p.text();
    } else if (n == "resourcetype") {
      r.addressBook = static_cast<bool>(childNamed(p, "addressbook"));
      r.collection = static_cast<bool>(childNamed(p, "collection"));
    } else if (n == "current-user-principal") {
      if (store::Element h = childNamed(p, "href")) r.principal = h.text();
    } else if (n == "addressbook-home-set") {
      if (store::Element h = childNamed(p, "href")) r.homeSet = h.text();
    } else if (n == "sync-token") {
      r.syncToken = p.text();
    }
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Multistatus readMultistatus(std::string_view body, const std::string& url,
                            std::size_t maxResponses) {
  store::Document doc;
  doc.loadText(body);
  if (doc.parseError().errorCode != 0)
    throw text::Failure(
        url + ": the server's answer is no XML that can be read: " + doc.parseError().reason);
  store::Element root = doc.documentElement();
  if (!root || root.name() != "multistatus")
    throw text::Failure(url + ": the server's answer is no WebDAV multistatus");
  Multistatus ms;
  for (store::Element r : root.children()) {
    if (r.name() == "sync-token") {
      ms.syncToken = r.text();
      continue;
    }
    if (r.name() != "response") continue;
    // Tested before a response is read, so that the answer is refused at the first one past the
    // limit and the list never outgrows maxResponses.
    if (ms.responses.size() == maxResponses)
      throw text::Failure(url + ": the server's answer names more than " +
                          std::to_string(maxResponses) + " resources, more than a sync reads");
    DavResponse d;
    for (store::Element c : r.children()) {
      const std::string n = c.name();
      if (n == "href" && d.href.empty()) {
        d.href = c.text();
      } else if (n == "status") {
        d.status = statusOf(c.text());
      } else if (n == "propstat") {
        const int s = statusOf(childNamed(c, "status") ? childNamed(c, "status").text() : "");
        // A 2xx propstat wins in either order: 404 then 200 ends as 200, and 200 then 404 stays
        // 200. With no 2xx the first status that could be read stands, so syncBook takes a card
        // whose only propstat is 404 as gone.
        if (d.status == 0 || (s >= 200 && s < 300)) d.status = s;
        if (s >= 200 && s < 300)
          if (store::Element prop = childNamed(c, "prop")) readProp(prop, d);
      }
    }
    if (!d.href.empty()) ms.responses.push_back(std::move(d));
  }
  return ms;
}

// props goes in as markup, unescaped, and has to use the prefixes d: and card: declared here.
std::string propfindBody(std::string_view props) {
  return R"(<?xml version="1.0" encoding="utf-8"?>)"
         R"(<d:propfind xmlns:d="DAV:" xmlns:card="urn:ietf:params:xml:ns:carddav"><d:prop>)" +
         std::string(props) + "</d:prop></d:propfind>";
}

std::string multigetBody(const std::vector<std::string>& hrefs) {
  std::string s =
      R"(<?xml version="1.0" encoding="utf-8"?>)"
      R"(<card:addressbook-multiget xmlns:d="DAV:" xmlns:card="urn:ietf:params:xml:ns:carddav">)"
      "<d:prop><d:getetag/><card:address-data/></d:prop>";
  // Escaping matters because syncBook passes paths already decoded by hrefKey, where %26 has
  // become a bare &.
  for (const std::string& h : hrefs) s += "<d:href>" + escapeXml(h) + "</d:href>";
  return s + "</card:addressbook-multiget>";
}

std::string hrefKey(std::string_view href) {
  std::string_view h = href;
  if (const std::size_t scheme = h.find("://"); scheme != std::string_view::npos) {
    const std::size_t path = h.find('/', scheme + 3);
    h = path == std::string_view::npos ? std::string_view("/") : h.substr(path);
  }
  std::string out;
  for (std::size_t i = 0; i < h.size(); ++i) {
    // Both digits must exist, so a cut-off %4 at the end stays as it is. %40 gives 4 * 16 + 0 =
    // 64, the character @. The result is not decoded again: %2540 becomes %40.
    if (h[i] == '%' && i + 2 < h.size() && hexDigit(h[i + 1]) >= 0 && hexDigit(h[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(h[i + 1]) * 16 + hexDigit(h[i + 2]));
      i += 2;
    } else {
      out += h[i];
    }
  }
  return out;
}

}  // namespace carddav
