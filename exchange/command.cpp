/*
 * Runs the exchange commands from an argument list, writes to the two streams it is given and
 * returns the exit status. run chooses exportBook or importFile by the first argument and is the
 * place where exceptions become messages and a status. Export streams the book into a record
 * table, turns batches of records into parts of text and hands all parts over in one call that
 * replaces the output file. Import parses the whole input and fits each contact to the book before
 * it opens the book, then appends and saves once. Both check their arguments before they read any
 * file's content, and both show progress through ProgressLine.
 */
#include "exchange/command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "exchange/book_contacts.h"
#include "exchange/csv.h"
#include "exchange/read_report.h"
#include "exchange/vcard.h"
#include "store/phone_book.h"
#include "store/safe_file.h"
#include "store/streamed_book.h"
#include "text/failure.h"

#ifndef PHONEBOOK_VERSION
// The answer to --version when the build defines no version.
#define PHONEBOOK_VERSION "0"
#endif

namespace exchange {
namespace {

constexpr std::string_view kProgram = "phonebook-exchange";
// Files from this size up show a progress line on a terminal.
constexpr std::size_t kLargeFile = 4u << 20;
// An export holds this many records as contacts at a time.
constexpr std::size_t kBatch = 512;
// Warnings past this many are counted, not each printed.
constexpr std::size_t kShownWarnings = 100;

// The limits and exit statuses are written out as plain text, so a change to the constants behind
// them has to be repeated here.
constexpr std::string_view kHelp =
    R"(Usage:
  phonebook-exchange export BOOK.xml OUT.vcf [--vcard 3|4]
  phonebook-exchange export BOOK.xml OUT.csv
  phonebook-exchange import IN.vcf|IN.csv BOOK.xml
  phonebook-exchange sync BOOK.xml [URL] [--collection NAME] [--user NAME] [--ca-file FILE]
                          [--skip-if-open]
  phonebook-exchange --help | --version

Moves the contacts of a phone book to and from the files that phones, mail programs and
other address books exchange.

  export   writes every record of BOOK.xml to OUT as vCard (3.0, or 4.0 with --vcard 4)
           or as CSV (UTF-8 with a byte-order mark), chosen by OUT's ending: .vcf, .vcard
           or .csv. OUT is replaced when it exists; the book is only read.
  import   reads the contacts of IN (vCard 2.1, 3.0 or 4.0, or CSV; the content decides
           when IN's name ends otherwise) and appends them as records at the end of
           BOOK.xml, which is made when it does not exist. A group or nick longer than 30
           characters and a phone description longer than 20 are cut, with a warning.
           When IN cannot be read whole, the book is not changed.
  sync     brings BOOK.xml and a CardDAV address book (URL, kept beside the book for the
           runs after the first) into step both ways; a contact changed on both sides is
           kept twice. The password comes from ~/.netrc or the terminal, never from the
           command line. While the window has the book open, sync is refused, or with
           --skip-if-open skipped (status 0), as the timer phonebook-sync@.timer runs it.

Warnings and errors go to the standard error, each naming the file and the line; the
summary (contacts read, written, skipped and why) to the standard output.

Exit status: 0 done, 1 bad input (a file that cannot be read or is no vCard, CSV or
phone book; a file that cannot be written), 2 bad usage; for sync, 1 a card or the book
refused, 3 the server could not be reached or did not accept the log-in.
)";

// Kept apart from other failures so that run can answer with the hint to --help and kBadUsage. Its
// catch clause has to stand before the one for std::exception, which would take it too.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Format { Vcard, Csv };

// Changes only A to Z, whatever the locale, so the bytes of other UTF-8 characters in a path stay
// as they are.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool endsWith(std::string_view s, std::string_view end) {
  // The sizes are compared first because the subtraction would wrap round for a text shorter than
  // the ending.
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// "Friends.VCF" gives Vcard and "friends.txt" gives nothing. Export refuses a name without a
// format, while import goes on to look at the content.
std::optional<Format> formatByName(const std::string& path) {
  const std::string p = lowerAscii(path);
  if (endsWith(p, ".vcf") || endsWith(p, ".vcard")) return Format::Vcard;
  if (endsWith(p, ".csv")) return Format::Csv;
  return std::nullopt;
}

// Only 1 takes the singular, so 0 gives "0 records".
std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The whole file, or a failure that names it.
std::string readWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw InputError(placed(path, 0, std::string("cannot be read: ") + std::strerror(errno)));
  struct stat st {};
  // Opening a folder for reading succeeds on Linux and only the read fails, so the folder is
  // caught here with a clearer message.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw InputError(placed(path, 0, "is a folder, not a file"));
  }
  std::string bytes;
  // The size is no more than a hint for the reservation. The loop reads until the end of the file,
  // so a pipe, which reports size 0, is read whole as well.
  if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal came before any byte was read, so nothing is lost by trying again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved because close may overwrite errno before the message is built.
      const int err = errno;
      ::close(fd);
      throw InputError(placed(path, 0, std::string("cannot be read: ") + std::strerror(err)));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// Shows "what: NN%" on one terminal line while a large file is worked on, and clears
// the line when done.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool shown) : m_err(err), m_shown(shown) {}
  // Also runs when an exception leaves the command, so the error that run prints afterwards starts
  // on a cleared line.
  ~ProgressLine() { clear(); }
  void show(std::string_view what, std::size_t done, std::size_t total) {
    // A total of 0 would divide by zero below.
    if (!m_shown || total == 0) return;
    // Rounds down: 3 of 8 gives 37.
    const std::size_t percent = done * 100 / total;
    // Redraws only when the whole percentage changes, however often the reader reports. m_visible
    // is tested too, or the first 0% would never appear, as m_percent starts at 0.
    if (m_visible && percent == m_percent) return;
    m_percent = percent;
    m_visible = true;
    // The carriage return and the erase sequence remove the old text, so a shorter one leaves no
    // remains. The flush is needed because no newline follows.
    m_err << "\r\033[K" << what << ": " << percent << "%" << std::flush;
  }
  // A step whose share of the work is not known: its name alone.
  void status(std::string_view what) {
    if (!m_shown) return;
    m_visible = true;
    m_err << "\r\033[K" << what << "..." << std::flush;
  }
  void clear() {
    // Writes nothing when no line is shown, so an explicit call followed by the destructor's does
    // no harm.
    if (m_visible) m_err << "\r\033[K" << std::flush;
    m_visible = false;
  }

 private:
  std::ostream& m_err;
  bool m_shown;
  bool m_visible = false;
  std::size_t m_percent = 0;
};

// With 103 warnings the first 100 are printed, followed by "3 more warnings not shown".
void printWarnings(std::ostream& err, const std::vector<std::string>& warnings) {
  for (std::size_t i = 0; i < warnings.size() && i < kShownWarnings; ++i)
    err << kProgram << ": warning: " << warnings[i] << "\n";
  if (warnings.size() > kShownWarnings)
    err << kProgram << ": "
        << plural(warnings.size() - kShownWarnings, "more warning", "more warnings")
        << " not shown\n";
}

// A failure unless `path` names a file that may be a book.
void requireBookFile(const std::string& path) {
  // stat follows links, so a link to a book passes. The content is judged later, by requireBook.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw InputError(placed(path, 0, std::string("cannot be read: ") + std::strerror(errno)));
  if (S_ISDIR(st.st_mode)) throw InputError(placed(path, 0, "is a folder, not a phone book"));
}

// A failure that says why the file `path` is no book: it did not load (`loaded` false,
// its report in `e`), or its root element is not a phone book's.
void requireBook(const std::string& path, bool loaded, const store::ParseError& e,
                 const std::string& root) {
  if (!loaded) {
    // Trailing newlines and blanks are taken off a copy, so that the message stays on one line.
    std::string reason = e.reason;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    // A line that is not positive becomes 0, the value passed elsewhere for a failure of the whole
    // file; a negative one would turn into a huge number in the cast.
    throw InputError(placed(path, static_cast<std::size_t>(e.line > 0 ? e.line : 0),
                            "not a phone book that can be read: " + reason));
  }
  if (root != "parent")
    throw InputError(
        placed(path, 0,
               "not a phone book: its root element is <" + root + ">, a phone book's is <parent>"));
}

// Compares the files themselves, so "book.xml", "./book.xml" and a link to it are one. When either
// path does not exist the answer is false, which lets an output file or a book be new.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

// Options and paths may stand in any order, and the last --vcard given counts. The usage checks
// are finished before the book is read or the output touched.
int exportBook(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               Terminal terminal) {
  std::vector<std::string> paths;
  std::optional<vcard::Version> version;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string value;
    if (a == "--vcard") {
      if (i + 1 == args.size()) throw UsageError("--vcard needs a version: 3 or 4");
      value = args[++i];
    } else if (a.rfind("--vcard=", 0) == 0) {
      value = a.substr(8);
    } else if (a.rfind("--", 0) == 0 && a.size() > 2) {
      throw UsageError("unknown option " + a);
    } else {
      paths.push_back(a);
      continue;
    }
    if (value == "3" || value == "3.0")
      version = vcard::Version::V3;
    else if (value == "4" || value == "4.0")
      version = vcard::Version::V4;
    else
      throw UsageError("--vcard takes 3 or 4, not \"" + value + "\"");
  }
  if (paths.size() != 2) throw UsageError("export takes a book and a file to write");
  const std::string& bookPath = paths[0];
  const std::string& outPath = paths[1];
  const std::optional<Format> format = formatByName(outPath);
  if (!format) throw UsageError("the file to write must end in .vcf, .vcard or .csv: " + outPath);
  // version is still unset when no option was given; the default of 3.0 is applied only at writing
  // and so cannot be mistaken for a request here.
  if (*format == Format::Csv && version) throw UsageError("--vcard is for a .vcf file, not CSV");
  // Writing the output would replace the very book it was read from.
  if (sameFile(bookPath, outPath)) throw UsageError("the book and the file to write are one file");

  struct stat st {};
  // A failing stat only means no progress line; requireBookFile reports the failure itself.
  const bool large =
      ::stat(bookPath.c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) >= kLargeFile;
  ProgressLine progress(err, terminal.progress && large);
  progress.status("Reading " + bookPath);
  // Read as the window reads a book, streamed into the record table; the bytes kept for
  // saving are not needed, and the book's lock is not taken: nothing is written to it.
  requireBookFile(bookPath);
  store::ParseError report;
  store::StreamedBook book;
  const bool loaded = store::streamBookFile(bookPath, report, book);
  requireBook(bookPath, loaded, report, book.rootName);
  // The swap with an empty string releases the memory at once, where clear would keep the
  // capacity.
  std::string().swap(book.bytes);
  const store::RecordTable& records = book.records;

  progress.status("Writing " + outPath);
  // The file's text in parts, a batch of records at a time: only a batch is held as
  // contacts beside the records. A CSV file's columns are counted over all of them first.
  std::vector<std::string> parts;
  // Starting at 1 keeps a column for each kind even when no record has any. Records with 0, 3 and
  // 1 addresses give 3 mail columns.
  std::size_t mails = 1, phones = 1;
  if (*format == Format::Csv) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      mails = std::max(mails, keptEmails(records[i]));
      phones = std::max(phones, keptPhones(records[i]));
    }
    // The header has to be the first part, and rows gets the same two counts for every batch, so
    // all rows line up with it.
    parts.push_back(csv::header(mails, phones));
  }
  std::vector<Contact> contacts;
  std::vector<std::size_t> blank;
  std::size_t written = 0;
  const auto flush = [&] {
    // Keeps the last call from adding a part for nothing: with 1024 contacts the loop flushes at
    // 512 and at 1024, and the call after it finds none.
    if (contacts.empty()) return;
    parts.push_back(*format == Format::Csv
                        ? csv::rows(contacts, mails, phones)
                        : vcard::write(contacts, version.value_or(vcard::Version::V3)));
    written += contacts.size();
    contacts.clear();
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    Contact c = contactOf(records[i]);
    if (c.empty()) {
      // Records are numbered from 1 in the summary, and the numbers refer to the book, not to the
      // contacts written.
      blank.push_back(i + 1);
      continue;
    }
    contacts.push_back(std::move(c));
    if (contacts.size() == kBatch) flush();
  }
  // Writes the last batch, which may hold fewer than kBatch contacts.
  flush();
  // The pieces only point into parts, which must stay unchanged until the file is written.
  const std::vector<std::string_view> pieces(parts.begin(), parts.end());
  store::replaceFileContent(outPath, pieces);
  progress.clear();

  // An unset version is unequal to V4 and so reads as 3.0, matching the default used for writing.
  const std::string_view kind = *format == Format::Csv          ? "CSV"
                                : version == vcard::Version::V4 ? "vCard 4.0"
                                                                : "vCard 3.0";
  out << bookPath << ": " << plural(records.size(), "record", "records") << " read, " << written
      << " written to " << outPath << " (" << kind << "), " << blank.size() << " skipped\n";
  if (!blank.empty()) {
    out << "  skipped, every field empty: record";
    out << (blank.size() == 1 ? " " : "s ");
    for (std::size_t i = 0; i < blank.size() && i < 20; ++i) out << (i ? ", " : "") << blank[i];
    if (blank.size() > 20) out << ", ...";
    out << "\n";
  }
  return kDone;
}

int importFile(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               Terminal terminal) {
  // Options are looked for before the paths are counted, so "import --vcard 3 a.vcf b.xml" is told
  // that --vcard is for export and not that its arguments are too many.
  for (const std::string& a : args)
    if (a.rfind("--", 0) == 0 && a.size() > 2)
      throw UsageError(a.rfind("--vcard", 0) == 0 ? "--vcard is for export"
                                                  : "unknown option " + a);
  if (args.size() != 2) throw UsageError("import takes a file to read and a book");
  const std::string& inPath = args[0];
  const std::string& bookPath = args[1];
  if (sameFile(inPath, bookPath)) throw UsageError("the file to read and the book are one file");

  std::string bytes = readWhole(inPath);
  if (bytes.empty()) throw InputError(placed(inPath, 0, "is empty: no vCard or CSV contacts"));
  // Either byte-order mark of UTF-16 will do. Such text holds a zero byte beside each ASCII
  // letter, so the test for binary files has to let it pass.
  const bool utf16 = bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0;
  if (const std::size_t zero = bytes.find('\0'); zero != std::string::npos && !utf16)
    throw InputError(placed(inPath, 0,
                            "a binary file (a zero byte at offset " + std::to_string(zero) +
                                "), not vCard or CSV text"));
  Format format;
  // The ending wins over the content. CSV is the fallback, so a file of another name that does not
  // look like a vCard goes to the CSV reader.
  if (std::optional<Format> byName = formatByName(inPath))
    format = *byName;
  else if (vcard::looksLikeVcard(bytes))
    format = Format::Vcard;
  else
    format = Format::Csv;

  ProgressLine progress(err, terminal.progress && bytes.size() >= kLargeFile);
  const std::string what = "Reading " + inPath;
  // Holds references to progress and what, both of which outlive the read.
  const Progress tell = [&](std::size_t done, std::size_t total) {
    progress.show(what, done, total);
  };
  ReadReport report =
      format == Format::Vcard ? vcard::read(bytes, inPath, tell) : csv::read(bytes, inPath, tell);
  progress.clear();
  std::string().swap(bytes);  // the contacts hold what they need of it

  std::vector<std::string> warnings = std::move(report.warnings);
  // Counts the warnings from fitToBook only; those of the reader are printed but not included in
  // this number.
  std::size_t mended = 0;
  std::size_t fitting = 0;  // the contacts kept move up in place
  // With contacts A, B and C, where B ends up empty, A stays at place 0, B's line goes to
  // emptySkipped, and C moves to place 1. The address test avoids moving a contact onto itself,
  // which could lose its texts.
  for (Contact& c : report.contacts) {
    std::vector<std::string> w = fitToBook(c, inPath);
    mended += w.size();
    warnings.insert(warnings.end(), w.begin(), w.end());
    // A contact whose only text was what a book cannot hold has nothing left.
    if (c.empty())
      report.emptySkipped.push_back(c.line);
    else if (Contact& to = report.contacts[fitting++]; &to != &c)
      to = std::move(c);
  }
  report.contacts.erase(report.contacts.begin() + static_cast<std::ptrdiff_t>(fitting),
                        report.contacts.end());
  // The lines added by the loop stand after the reader's own, so the list is sorted to read in
  // ascending order.
  std::sort(report.emptySkipped.begin(), report.emptySkipped.end());

  // The book: opened as the window opens it when it is there, made new only where no file
  // is. Either way its lock is taken as the window takes it: while the window has the book
  // open, its next save would find the file changed under it, so the import waits for the
  // window to close.
  store::PhoneBook book;
  struct stat st {};
  bool created = false;
  // Only ENOENT means that there is no book. Any other failure, such as a folder that may not be
  // searched, stops the import, since a book may well be there.
  if (::stat(bookPath.c_str(), &st) == 0) {
    requireBookFile(bookPath);
    const bool loaded = book.load(bookPath);
    requireBook(bookPath, loaded, book.parseError(), book.rootName());
  } else if (errno == ENOENT) {
    book.openNew(bookPath);
    created = true;
  } else {
    throw InputError(placed(bookPath, 0, std::string("cannot be read: ") + std::strerror(errno)));
  }
  if (book.readOnly())
    throw InputError(placed(bookPath, 0,
                            "is open in the phone book's window; close the window and import "
                            "again"));
  // Printed only once the book is accepted, so an import refused before this point shows its error
  // alone.
  printWarnings(err, warnings);
  // Taken before appendContacts gets the list, as the summary below still needs the number.
  const std::size_t written = report.contacts.size();
  // With nothing to add, the save is left out altogether.
  if (written != 0) {
    // The records are appended to the book in memory and written in one save, which keeps
    // the bytes of everything that was there.
    progress.status("Writing " + bookPath);
    appendContacts(book, std::move(report.contacts));
    book.save(bookPath);
    // The summary may go to the same terminal, so the progress line is cleared before it.
    progress.clear();
  }

  out << inPath << ": " << plural(report.read, "contact", "contacts") << " read, " << written
      << " written to " << bookPath << (created && written != 0 ? " (a new book)" : "") << ", "
      << report.emptySkipped.size() << " skipped\n";
  if (!report.emptySkipped.empty()) {
    out << "  skipped, no field the book keeps: line";
    out << (report.emptySkipped.size() == 1 ? " " : "s ");
    // At most 20 lines are listed; the count above still covers them all.
    for (std::size_t i = 0; i < report.emptySkipped.size() && i < 20; ++i)
      out << (i ? ", " : "") << report.emptySkipped[i];
    if (report.emptySkipped.size() > 20) out << ", ...";
    out << "\n";
  }
  if (!report.unmapped.empty()) {
    out << "  left out, no field in the book: ";
    bool first = true;
    for (const auto& [name, count] : report.unmapped) {
      out << (first ? "" : ", ") << name << " " << count;
      first = false;
    }
    out << "\n";
  }
  if (mended != 0)
    out << "  " << plural(mended, "value", "values")
        << " cut to the book's limits or mended (see the warnings)\n";
  if (written == 0) out << "  " << bookPath << " is not changed\n";
  return kDone;
}

}  // namespace

// Failures derived from std::exception end here as a message and a status, so the commands can
// throw from any depth. Help and version return kDone without touching a file.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        Terminal terminal) {
  try {
    if (args.empty()) throw UsageError("a command is missing: export or import");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h") {
      out << kHelp;
      return kDone;
    }
    if (command == "--version") {
      out << kProgram << " " << PHONEBOOK_VERSION << "\n";
      return kDone;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // A request for help anywhere after the command wins over everything else: it is answered
    // before the command is looked at and before its arguments are checked.
    for (const std::string& a : rest)
      if (a == "--help" || a == "-h") {
        out << kHelp;
        return kDone;
      }
    if (command == "export") return exportBook(rest, out, err, terminal);
    if (command == "import") return importFile(rest, out, err, terminal);
    throw UsageError("unknown command \"" + command + "\": export or import");
  } catch (const UsageError& e) {
    // Only a usage error gets the hint to --help, which would not help with a bad file.
    err << kProgram << ": " << e.what() << "\n"
        << "Try '" << kProgram << " --help' for more information.\n";
    return kBadUsage;
  } catch (const std::exception& e) {
    err << kProgram << ": " << text::failureText(e, "Not enough memory to finish") << "\n";
    return kBadInput;
  }
}

}  // namespace exchange
