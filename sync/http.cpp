/*
 * Sends one HTTP request at a time over a single libcurl handle and returns the answer or throws
 * Unreachable. A request first passes the password check, then perform sets every option, runs the
 * transfer and lets two callbacks fill the Response through a shared Sink. send reads the status
 * afterwards and may repeat the request once under Digest, a choice that m_auth keeps for later
 * requests. Handle and m_auth are changed without a lock, so one Http must not be used by two
 * threads at once.
 */
#include "sync/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace carddav {
namespace {

// What both libcurl callbacks write to. The pointers lead into the Response that perform fills, so
// that object must outlive the transfer.
struct Sink {
  std::string* body;
  std::string* etag;
  std::size_t limit;
  bool tooLarge = false;
};

std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  // The size is tested before the append, so the body never grows past the limit. Returning a
  // count other than the one given makes libcurl abort the transfer, and tooLarge tells perform
  // why.
  if (sink->body->size() + size * n > sink->limit) {
    sink->tooLarge = true;
    return 0;
  }
  sink->body->append(data, size * n);
  return size * n;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::string line(data, size * n);
  if (line.size() > 5 &&
      (line.rfind("ETag:", 0) == 0 || line.rfind("etag:", 0) == 0 || line.rfind("Etag:", 0) == 0)) {
    // Skips the five characters of the name and colon, then trims blanks and the line end. The
    // quotes stay, as does a W/ prefix, because Response promises the tag as it was sent.
    std::string v = line.substr(5);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.erase(0, 1);
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ')) v.pop_back();
    *sink->etag = v;
  }
  if (line.rfind("HTTP/", 0) == 0) sink->etag->clear();  // a new answer after a redirect
  return size * n;
}

std::string hostOf(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  std::size_t from = scheme + 3;
  const std::size_t at = url.find('@', from);
  const std::size_t slash = url.find('/', from);
  if (at != std::string::npos && (slash == std::string::npos || at < slash)) from = at + 1;
  std::string host = url.substr(from, (slash == std::string::npos ? url.size() : slash) - from);
  // An IPv6 host has colons of its own, so it is cut at the bracket and not at the first colon:
  // "[::1]:8080" gives "::1", while "localhost:8080" below gives "localhost".
  if (!host.empty() && host.front() == '[') return host.substr(1, host.find(']') - 1);
  return host.substr(0, host.find(':'));
}

// The seconds of silence after which a request is given up: PHONEBOOK_SYNC_TIMEOUT when it
// holds a whole number from 1 on, else two minutes.
long stallSeconds() {
  const char* v = std::getenv("PHONEBOOK_SYNC_TIMEOUT");
  if (v == nullptr) return 120;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  // The whole text must be a number: "90" gives 90, but "90s", "0" and an empty value give 120.
  // The upper bound of one day also catches a number too large for strtol, and keeps the tenfold
  // limit in perform small enough for a long.
  return end != v && *end == '\0' && n > 0 && n <= 86400 ? n : 120;
}

// What went wrong with a request that got no whole answer, as a user reads it; `detail` is
// libcurl's own account.
std::string failureText(CURL* c, CURLcode rc, const char* detail, long stall, long cap) {
  const std::string more = *detail != '\0' ? std::string(" (") + detail + ")" : std::string();
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT: {
      // One code for three limits: the whole request's, the silence's (libcurl's "Operation
      // too slow"), and the connection's.
      curl_off_t total = 0;
      curl_easy_getinfo(c, CURLINFO_TOTAL_TIME_T, &total);
      // Times are in microseconds, with half a second of tolerance: at the default cap of 1200 the
      // whole-request limit is assumed from 1199.5 seconds on. This is tested first, and what
      // matches neither test is taken as the connection's limit, whose min with 30 must stay the
      // same as in perform.
      if (total + 500000 >= curl_off_t(cap) * 1000000)
        return "the server took longer than " + std::to_string(cap) + " seconds to answer";
      if (std::string_view(detail).starts_with("Operation too slow"))
        return "the server sent nothing for " + std::to_string(stall) + " seconds";
      return "could not connect to the server within " + std::to_string(std::min(stall, 30L)) +
             " seconds";
    }
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return "the connection was closed before the whole answer came";
    case CURLE_GOT_NOTHING:
      return "the server closed the connection without an answer";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "the server's name is not known" + more;
    case CURLE_COULDNT_CONNECT:
      return "could not connect to the server" + more;
    case CURLE_PEER_FAILED_VERIFICATION:
      return "the server's certificate could not be verified" + more +
             "; for a server whose authority is not the system's, give its certificate with "
             "--ca-file";
    case CURLE_SSL_CACERT_BADFILE:
      return "the certificates of --ca-file cannot be read" + more;
    default:
      return curl_easy_strerror(rc) + more;
  }
}

}  // namespace

// The prefixes are compared exactly, so any other scheme, or one written in capitals, gets false.
bool passwordMayGo(const std::string& url) {
  if (url.rfind("https://", 0) == 0) return true;
  if (url.rfind("http://", 0) != 0) return false;
  const std::string host = hostOf(url);
  return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

std::string resolve(const std::string& base, const std::string& href) {
  if (href.find("://") != std::string::npos) return href;
  const std::size_t scheme = base.find("://");
  const std::size_t pathAt = base.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  const std::string origin = pathAt == std::string::npos ? base : base.substr(0, pathAt);
  if (!href.empty() && href.front() == '/') return origin + href;
  const std::string dir = base.substr(0, base.rfind('/') + 1);
  return dir + href;
}

Http::Http(std::string caFile, Login login)
    : m_caFile(std::move(caFile)),
      m_login(std::move(login)),
      m_stall(stallSeconds()),
      m_auth(CURLAUTH_BASIC) {
  // libcurl's global setup has to come before the first handle and is done once per process,
  // however many Http objects are made.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  m_curl = curl_easy_init();
  if (m_curl == nullptr) throw Unreachable("libcurl could not be started");
}

Http::~Http() { curl_easy_cleanup(static_cast<CURL*>(m_curl)); }

void Http::perform(void* handle, Response& r, const std::string& method, const std::string& url,
                   const std::string& body, const std::vector<std::string>& headers,
                   bool followRedirects, std::size_t limit) {
  CURL* c = static_cast<CURL*>(handle);
  // Clears the options of the previous request but keeps open connections for reuse. Every option
  // therefore has to be set again below.
  curl_easy_reset(c);
  Sink sink{&r.body, &r.etag, limit};
  curl_slist* list = nullptr;
  for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
  // A header with no value removes it: libcurl then does not send "Expect: 100-continue" and wait
  // for the server's go-ahead before a larger body.
  list = curl_slist_append(list, "Expect:");
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect never takes the password from https to plain http.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR,
                   url.rfind("https://", 0) == 0 ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!m_caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, m_caFile.c_str());
  // A server that stops sending is given up after m_stall seconds of silence, and one
  // that drips its answer after ten times that for the whole request: no run hangs.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, std::min(m_stall, 30L));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, m_stall);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 10 * m_stall);
  char detail[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "phonebook-exchange");
  if (!m_login.user.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, m_login.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, m_login.password.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, m_auth);
  }
  // An empty PUT still needs the body options, so that it goes out with a length of zero. libcurl
  // does not copy the data, so `body` must live until the transfer ends, and the explicit size
  // keeps a NUL byte from cutting it short.
  if (!body.empty() || method == "PUT") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &sink);
  const CURLcode rc = curl_easy_perform(c);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);  // `detail` ends with this call
  curl_slist_free_all(list);
  // Tested before rc, since the abort from onBody also shows up as a failed transfer, whose
  // general text would hide the reason.
  if (sink.tooLarge)
    throw Unreachable(url + ": the answer is larger than " + std::to_string(limit >> 20) + " MiB");
  if (rc != CURLE_OK)
    throw Unreachable(url + ": " + failureText(c, rc, detail, m_stall, 10 * m_stall));
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  char* effective = nullptr;
  curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
  // The string belongs to the handle, so it is copied before a later request changes it.
  r.effectiveUrl = effective != nullptr ? effective : url;
}

Response Http::send(const std::string& method, const std::string& url, const std::string& body,
                    const std::vector<std::string>& headers, bool followRedirects,
                    std::size_t limit) {
  // Stops before anything is sent. With no password, plain http to any host is let through.
  if (!m_login.password.empty() && !passwordMayGo(url))
    throw Unreachable(url +
                      ": a password is sent only over https (or plain http to this computer)");
  CURL* c = static_cast<CURL*>(m_curl);
  Response r;
  for (;;) {
    // onBody appends, so a second pass must start from an empty Response or the body of the 401
    // would precede the real one.
    r = Response();
    perform(c, r, method, url, body, headers, followRedirects, limit);
    // Ends the loop after two passes at most, since m_auth is no longer Basic on the second.
    if (r.status != 401 || m_auth != CURLAUTH_BASIC || m_login.user.empty()) break;
    // The password went by Basic, which the server does not take: by Digest, when it
    // offers that, once more.
    long offered = 0;
    // Describes the handle's latest answer, so it must be read before perform resets the handle.
    curl_easy_getinfo(c, CURLINFO_HTTPAUTH_AVAIL, &offered);
    if ((static_cast<unsigned long>(offered) & CURLAUTH_DIGEST) == 0) break;
    m_auth = CURLAUTH_DIGEST;
  }
  // Without a terminal (a run from a timer) nothing could be asked for: the answer says
  // where the password should have come from.
  if (r.status == 401 && m_login.password.empty() && !m_login.typed) {
    const std::string host = hostOf(url);
    throw Unreachable(url +
                      ": the server asks for a password, and neither the keyring nor ~/.netrc "
                      "has one for " +
                      host +
                      " (a run without a terminal, as from a timer, takes it only from those); "
                      "put a line \"machine " +
                      host + " login " + (m_login.user.empty() ? "NAME" : m_login.user) +
                      " password PASSWORD\" in ~/.netrc and chmod 600 ~/.netrc");
  }
  if (r.status == 401)
    throw Unreachable(url + ": the server did not accept the user name and password (401)");
  // Other statuses, such as 404 or 412, are returned and left to the caller to judge.
  if (r.status == 403) throw Unreachable(url + ": the server refused access (403)");
  return r;
}

}  // namespace carddav
