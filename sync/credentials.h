#pragma once

#include <optional>
#include <string>

#include "sync/http.h"

// Where the password comes from: never the command line, config.ini or the sync state.
// First the desktop's keyring (keyring.h), where a Secret Service runs; else ~/.netrc
// (refused unless only its owner may read it); else the terminal, asked for without echo,
// which then offers to keep it in the keyring.
namespace carddav {

// The login for `host` from the netrc file at `path`; none when the file or the host is not
// there. Throws text::Failure for a file that others may read.
std::optional<Login> netrcLogin(const std::string& path, const std::string& host,
                                const std::string& user);

// A login, and whether its password is to be kept in the keyring once the server has
// taken it: it was typed on the terminal, a keyring runs, and the user asked for that.
struct FoundLogin {
  Login login;
  bool keep = false;
};

// The login for `url`: from the keyring, else $HOME/.netrc, else asked on the terminal when
// `terminal`; `user` (may be empty) is the user name given or kept.
FoundLogin findLogin(const std::string& url, const std::string& user, bool terminal);

std::string hostOfUrl(const std::string& url);

}  // namespace carddav
