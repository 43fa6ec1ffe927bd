#pragma once

#include <optional>
#include <string>

#include "sync/http.h"

// Where the password comes from: never the command line, config.ini or the sync state.
// First ~/.netrc (refused unless only its owner may read it), else the terminal, asked for
// without echo.
namespace carddav {

// The login for `host` from the netrc file at `path`; none when the file or the host is not
// there. Throws text::Failure for a file that others may read.
std::optional<Login> netrcLogin(const std::string& path, const std::string& host,
                                const std::string& user);

// The login for `url`: from $HOME/.netrc, else asked on the terminal when `terminal`;
// `user` (may be empty) is the user name given or kept.
Login findLogin(const std::string& url, const std::string& user, bool terminal);

std::string hostOfUrl(const std::string& url);

}  // namespace carddav
