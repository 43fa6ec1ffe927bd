#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "sync/http.h"

// The desktop's secret store: a Secret Service (GNOME Keyring, KeePassXC, KWallet's) on the
// session bus, through libsecret. Each password is an item of the schema
// "org.phonebook.CardDAV" with the attributes `server` (host, or host:port as the URL gives
// it) and `user`.
//
// The store is asked only while it runs: with no session bus, or none that this process may
// find without starting one (a set DBUS_SESSION_BUS_ADDRESS or $XDG_RUNTIME_DIR/bus), or no
// one owning org.freedesktop.secrets on it, there is nothing to ask and no call starts a bus
// or a keyring. A locked item is passed over rather than unlocked, since unlocking would put
// up a prompt that a run from a timer has nobody to answer; and every call gives up after a
// few seconds. What it leaves to others: the other places a password comes from.
namespace carddav {

// Whether a Secret Service runs on the session bus now.
bool keyringRuns();

// The password kept for `user` at `server` (for any user when `user` is empty, the item's
// own `user` then naming them); none when no Secret Service runs, it holds no such unlocked
// item, or it does not answer in time. Never throws.
std::optional<Login> keyringLogin(const std::string& server, const std::string& user);

// Keeps `login`'s password for `server` in the default collection, replacing the one kept
// for the same user there. Returns why it could not, as the user reads it; none when kept.
// Not a failure of the run that asked, whose work is done by then.
std::optional<std::string> keepInKeyring(const std::string& server, const Login& login);

// The attribute `server` for `url`: its host, with the port when the URL names one.
std::string serverOfUrl(const std::string& url);

}  // namespace carddav
