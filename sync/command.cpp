/*
 * Takes the sync command from its arguments to its exit status. run works in two stages, each with
 * its own catch blocks: the first parses the arguments, checks the book's lock and fills a missing
 * URL or user from the kept state; the second finds the login and the collection, hands them to
 * syncBook and prints the Summary. One Options value is completed along the way. Results go to
 * out, complaints to err.
 */
#include <iostream>

#include "credentials.h"
#include "engine.h"
#include "keyring.h"
#include "state.h"
#include "sync/sync.h"
#include "text/failure.h"

namespace carddav {
namespace {

constexpr std::string_view kHelp =
    R"help(Usage:
  phonebook-exchange sync BOOK.xml URL [--collection NAME] [--user NAME] [--ca-file FILE]
  phonebook-exchange sync BOOK.xml [--skip-if-open]

Brings BOOK.xml and a CardDAV address book into step both ways: what was created,
changed or deleted on one side since the last sync is created, changed or deleted on the
other. A contact changed on both sides is kept twice: the server's version becomes a
second record whose nick ends in "(другая версия)". URL is the address book, or the
server, whose address books are then found (--collection picks one of several). After the
first sync, the URL is kept beside the book (.BOOK.xml.sync) and may be left out.

A sync while the phone book's window has the book open is refused (status 1), and
nothing changes on either side. With --skip-if-open it is skipped instead: one line says
so and the status is 0, so that a run from a timer (phonebook-sync@.timer) is not counted
as failed while the window is open.

The password is taken from the desktop's keyring (a Secret Service such as GNOME Keyring:
an item of the schema org.phonebook.CardDAV with the attributes server and user), else
from ~/.netrc (which only its owner may read), else asked for on the terminal, which then
offers to save it in the keyring; without a terminal (from a timer) only the keyring and
~/.netrc give it. It is never given on the command line, and never sent
over plain http except to this computer (127.0.0.1, ::1, localhost). TLS is verified against the system's
authorities, or those in --ca-file.

Exit status: 0 done, 1 the server refused a card or failed a request, or the book was
refused, 2 bad usage, 3 the server could not be reached or did not let us in.
)help";

// A type of its own, so that run can answer a mistake on the command line with the hint at --help
// and kBadUsage, while the other exceptions of its first stage end in kRefused.
class Usage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Options parse(const std::vector<std::string>& args) {
  Options o;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the argument after the option and moves i onto it, so that the loop does not read it
    // again as a path. It is taken whatever it looks like, even when it begins with --.
    const auto value = [&]() -> std::string {
      if (i + 1 == args.size()) throw Usage(a + " needs a value");
      return args[++i];
    };
    if (a == "--collection")
      o.collection = value();
    else if (a == "--user")
      o.user = value();
    else if (a == "--ca-file")
      o.caFile = value();
    else if (a == "--skip-if-open")
      o.skipIfOpen = true;
    else if (a == "--password" || a.rfind("--password=", 0) == 0)
      throw Usage(
          "a password is never given on the command line: put it in ~/.netrc or type it "
          "when asked");
    else if (a.rfind("--", 0) == 0)
      throw Usage("unknown option " + a);
    else
      paths.push_back(a);
  }
  if (paths.empty() || paths.size() > 2) throw Usage("sync takes a book and a URL");
  o.book = paths[0];
  if (paths.size() == 2) o.url = paths[1];
  if (!o.url.empty() && o.url.rfind("http://", 0) != 0 && o.url.rfind("https://", 0) != 0)
    throw Usage("the URL must begin with https:// (or http://): " + o.url);
  return o;
}

void printSide(std::ostream& out, std::string_view name, const Side& s) {
  out << "  " << name << ": " << s.created << " created, " << s.changed << " changed, " << s.deleted
      << " deleted\n";
}

int skipped(std::ostream& out, const std::string& book) {
  out << book << ": is open in the phone book's window; sync skipped\n";
  return kDone;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal) {
  constexpr std::string_view kProgram = "phonebook-exchange sync";
  Options o;
  bool keptCollection = false;  // the URL is the collection the last run synced with
  try {
    // Looked for before parse, so that the help is shown even beside arguments parse would reject.
    for (const std::string& a : args)
      if (a == "--help" || a == "-h") {
        out << kHelp;
        return kDone;
      }
    o = parse(args);
    // Set after parse, which returns a whole new Options and would overwrite it.
    o.terminal = terminal;
    // The window's lock is looked at before anything else, so that a run while the window
    // has the book open neither asks for a password nor reaches the server. The run itself
    // takes the lock later and refuses in the same words should the window open the book
    // in between.
    if (bookOpenElsewhere(o.book)) {
      if (o.skipIfOpen) return skipped(out, o.book);
      throw BookOpen(o.book);
    }
    if (o.url.empty() || o.user.empty()) {
      const SyncState kept = loadState(statePathFor(o.book));
      // Worked out before the next line fills o.url in, after which a kept URL looks like a given
      // one. It stays false when the URL was given and only the user is missing, so findCollection
      // still runs then.
      keptCollection = o.url.empty() && !kept.collection.empty();
      if (o.url.empty()) o.url = kept.collection;
      if (o.user.empty()) o.user = kept.user;
      if (o.url.empty())
        throw Usage(o.book + " has not been synced yet: give the address book's URL");
    }
  } catch (const Usage& e) {
    err << kProgram << ": " << e.what() << "\nTry 'phonebook-exchange sync --help'.\n";
    return kBadUsage;
  } catch (const std::exception& e) {
    err << kProgram << ": " << text::failureText(e, "Not enough memory to finish") << "\n";
    return kRefused;
  }
  try {
    const FoundLogin login = findLogin(o.url, o.user, terminal);
    // The keyring, .netrc or the terminal may have supplied the user name; syncBook keeps o.user
    // in the state for the next run.
    o.user = login.login.user;
    Http http(o.caFile, login.login);
    std::size_t requests = 0;
    // The collection kept from the last run is not looked for again: a run that finds
    // nothing changed costs the one listing of the cards.
    const std::string collection =
        keptCollection ? o.url : findCollection(http, o.url, o.collection, requests);
    // Cards refused one by one come back in s.refused and do not end the run, whereas a failure
    // that stops it is thrown and skips the keyring and the report below.
    Summary s = syncBook(o, http, collection, err);
    s.requests += requests;
    // Kept only now that the server has taken it: a mistyped password is asked for again
    // at the next run rather than tried from the keyring.
    if (login.keep)
      if (const std::optional<std::string> why =
              keepInKeyring(serverOfUrl(collection), login.login))
        err << kProgram << ": the password was not saved in the keyring: " << *why << "\n";
    for (const std::string& r : s.refused) err << kProgram << ": " << r << "\n";
    out << o.book << " and " << s.collection << " are in step"
        << (s.refused.empty() ? "" : ", but for the cards refused") << "\n";
    printSide(out, "book", s.book);
    printSide(out, "server", s.server);
    out << "  conflicts: " << s.conflicts.size() << "\n";
    for (const std::string& c : s.conflicts) out << "    " << c << "\n";
    return s.refused.empty() ? kDone : kRefused;
  } catch (const BookOpen& e) {
    // Reached when the window took the lock after the first check. This handler has to stand
    // before the general one, which would pay no heed to --skip-if-open.
    if (o.skipIfOpen) return skipped(out, o.book);
    err << kProgram << ": " << e.what() << "\n";
    return kRefused;
  } catch (const Unreachable& e) {
    err << kProgram << ": " << e.what() << "\n";
    return kUnreachable;
  } catch (const std::exception& e) {
    const std::string what = text::failureText(e, "Not enough memory to finish");
    err << kProgram << ": " << what << "\n";
    // findCollection reports a missing or unknown --collection as an ordinary failure, so bad
    // usage is told apart by phrases of its two messages. Rewording them in engine.cpp would turn
    // kBadUsage into kRefused.
    return what.find("--collection") != std::string::npos ||
                   what.find("no address book is named") != std::string::npos
               ? kBadUsage
               : kRefused;
  }
}

}  // namespace carddav
