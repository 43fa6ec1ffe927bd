/*
 * Finds the user name and password for a server by trying one source after another. findLogin asks
 * the keyring, then reads .netrc through netrcLogin, then puts questions through ask; the first
 * source with an entry ends the search. Without a terminal the result is a login with an empty
 * password, not an error, but a .netrc that others may read ends the search with an exception.
 */
#include "credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "keyring.h"
#include "text/failure.h"

namespace carddav {
namespace {

// Asks `question` on the terminal `fd` and reads the answer's line. For an answer read
// without echo, echo is off before the question shows (as getpass has it), so that nothing
// typed at once after it is echoed; what was typed before it is dropped. Echo comes back
// keeping what is typed meanwhile: the next question's answer, typed ahead.
std::string ask(int fd, const std::string& question, bool echo) {
  termios old{};
  const bool tty = ::tcgetattr(fd, &old) == 0;
  if (tty && !echo) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  (void)!::write(fd, question.data(), question.size());
  // Read byte by byte, so that nothing past the newline is taken and an answer typed ahead is left
  // for the next ask.
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  if (tty && !echo) {
    ::tcsetattr(fd, TCSADRAIN, &old);
    (void)!::write(fd, "\n", 1);
  }
  return line;
}

}  // namespace

std::string hostOfUrl(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  std::string host = url.substr(from, url.find('/', from) - from);
  if (const std::size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  if (!host.empty() && host.front() == '[') return host.substr(1, host.find(']') - 1);
  return host.substr(0, host.find(':'));
}

std::optional<Login> netrcLogin(const std::string& path, const std::string& host,
                                const std::string& user) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0;
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  // The check covers the very file that was read, by its descriptor, and comes before a word is
  // parsed. Mode 0600 passes; 0640 leaves 040 under the mask 077 and throws.
  if (!ok || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    throw text::Failure(path + ": others may read it, so no password is taken from it (chmod 600 " +
                        path + ")");
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  std::optional<Login> found;
  std::optional<Login> fallback;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const bool machine = words[i] == "machine" && i + 1 < words.size();
    const bool def = words[i] == "default";
    if (!machine && !def) continue;
    const bool match = machine && words[i + 1] == host;
    Login l;
    // The name after machine is skipped; default has none. From there words go in pairs, so a key
    // not handled here is passed over with its value.
    std::size_t j = i + (machine ? 2 : 1);
    for (; j + 1 < words.size() && words[j] != "machine" && words[j] != "default"; j += 2) {
      if (words[j] == "login") l.user = words[j + 1];
      if (words[j] == "password") l.password = words[j + 1];
    }
    if (!user.empty() && !l.user.empty() && l.user != user) continue;
    if (match && !found) found = l;
    if (def && !fallback) fallback = l;
  }
  // The default entry serves only when no machine entry matched, wherever it stands in the file.
  return found ? found : fallback;
}

FoundLogin findLogin(const std::string& url, const std::string& user, bool terminal) {
  FoundLogin found;
  if (std::optional<Login> l = keyringLogin(serverOfUrl(url), user)) {
    found.login = *l;
    return found;
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    if (std::optional<Login> l = netrcLogin(std::string(home) + "/.netrc", hostOfUrl(url), user)) {
      if (l->user.empty()) l->user = user;
      found.login = *l;
      return found;
    }
  }
  Login& l = found.login;
  l.user = user;
  if (!terminal) return found;
  // The controlling terminal itself, so that the questions work with standard input or output
  // redirected.
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (tty < 0) return found;
  if (l.user.empty()) l.user = ask(tty, "User name for " + hostOfUrl(url) + ": ", true);
  l.password = ask(tty, "Password for " + l.user + " at " + hostOfUrl(url) + ": ", false);
  l.typed = true;
  if (!l.password.empty() && keyringRuns()) {
    const std::string answer = ask(tty, "Save the password in the keyring? [y/N] ", true);
    found.keep = !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
  }
  ::close(tty);
  return found;
}

}  // namespace carddav
