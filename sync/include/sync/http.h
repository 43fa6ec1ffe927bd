#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "text/failure.h"

// HTTP requests through libcurl: TLS verified against the system's authorities (or one
// file of them), the answer's body kept up to a limit, redirects followed only for
// discovery and never with the password to another host.
namespace carddav {

// The server could not be reached, or did not let us in.
class Unreachable : public text::Failure {
 public:
  using text::Failure::Failure;
};

struct Response {
  long status = 0;
  std::string body;
  std::string etag;          // the ETag header, as sent
  std::string effectiveUrl;  // where the answer came from after redirects
};

struct Login {
  std::string user;
  std::string password;
  bool typed = false;  // the password was asked for on the terminal
};

class Http {
 public:
  // `caFile`: a file of authorities to verify the server against instead of the system's.
  Http(std::string caFile, Login login);
  ~Http();
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;

  // One request; throws Unreachable for a connection or TLS that fails, a 401 or 403, an
  // answer larger than `limit` bytes, and a password that would go over plain HTTP to
  // another host than the loopback address.
  Response send(const std::string& method, const std::string& url, const std::string& body,
                const std::vector<std::string>& headers, bool followRedirects = false,
                std::size_t limit = kLimit);

  static constexpr std::size_t kLimit = std::size_t(256) << 20;

 private:
  std::string m_caFile;
  Login m_login;
  long m_stall;  // seconds of silence before a request is given up
  void* m_curl;
  // One request as it is sent, its answer in `r`.
  void perform(void* handle, Response& r, const std::string& method, const std::string& url,
               const std::string& body, const std::vector<std::string>& headers,
               bool followRedirects, std::size_t limit);

  // The scheme the password goes by (curl's CURLAUTH_BASIC or CURLAUTH_DIGEST). Basic goes
  // with each request at once, so that no request costs a second round trip for a
  // challenge (a password goes only over https or to this computer); Digest from the
  // first answer that asks for it on.
  unsigned long m_auth;
};

// Whether a password may go to `url`: over https, or over http to 127.0.0.1, ::1 or
// localhost.
bool passwordMayGo(const std::string& url);

// `href` (absolute, or a path) as a whole URL beside `base`.
std::string resolve(const std::string& base, const std::string& href);

}  // namespace carddav
