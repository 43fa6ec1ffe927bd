#include "app/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_folder.h"

#ifndef PHONEBOOK_VERSION
#define PHONEBOOK_VERSION "0"
#endif

namespace app {

namespace {

constexpr std::string_view kProgram = "phonebook";

constexpr std::string_view kUsage =
    "Usage: phonebook [QT-OPTION]...\n"
    "       phonebook --help | --version\n";

// Qt's own options, which QApplication takes out of the command line: those whose value is
// the next argument, those that stand alone, and those written with their value after "=".
constexpr std::string_view kQtValueOptions[] = {"platform",        "platformpluginpath",
                                                "platformtheme",   "plugin",
                                                "display",         "geometry",
                                                "qwindowgeometry", "title",
                                                "qwindowtitle",    "icon",
                                                "qwindowicon",     "name",
                                                "visual",          "session",
                                                "style",           "stylesheet"};
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb",
                                         "testability"};
constexpr std::string_view kQtJoinedOptions[] = {"style=", "stylesheet=", "qmljsdebugger="};

template <std::size_t N>
bool listed(const std::string_view (&names)[N], std::string_view name) {
  return std::ranges::find(names, name) != std::end(names);
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// What the command line asks for.
struct Request {
  enum class Answer { Window, Help, Version, BadUsage };
  Answer answer = Answer::Window;
  std::string problem;   // for BadUsage
  std::string platform;  // the last -platform's value
  std::string display;   // the last -display's value
};

// Read from the left: the first of the program's own options decides, and so does the
// first argument that is neither one of them nor one of Qt's.
Request readArguments(int argc, const char* const* argv) {
  Request r;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      r.answer = Request::Answer::Help;
      return r;
    }
    if (arg == "--version") {
      r.answer = Request::Answer::Version;
      return r;
    }
    // Qt's options, with one dash or two; an argument without a dash is none of them.
    std::string_view name = arg;
    if (name.starts_with("--"))
      name.remove_prefix(2);
    else if (name.starts_with("-"))
      name.remove_prefix(1);
    else
      name = {};
    if (listed(kQtValueOptions, name)) {
      if (i + 1 == argc) {
        r.answer = Request::Answer::BadUsage;
        r.problem = std::string(arg) + " needs a value";
        return r;
      }
      const std::string value = argv[++i];
      if (name == "platform") r.platform = value;
      if (name == "display") r.display = value;
      continue;
    }
    const auto joined = [&](std::string_view option) { return name.starts_with(option); };
    if (listed(kQtFlags, name) || std::ranges::any_of(kQtJoinedOptions, joined)) continue;
    r.answer = Request::Answer::BadUsage;
    r.problem = "unknown argument \"" + std::string(arg) + "\"";
    return r;
  }
  return r;
}

// Why the window could not be shown, or nothing when it can. The platform asked for (by
// -platform, else by QT_QPA_PLATFORM: a list tried in turn, each NAME or NAME:OPTIONS)
// decides: xcb needs an X display (DISPLAY or -display), wayland a Wayland one
// (WAYLAND_DISPLAY), and any other one (offscreen, vnc, eglfs, ...) none that is checked
// here. Asked for none, Qt picks one of the two by the session.
std::optional<std::string> missingSession(const Request& r) {
  const bool x = !environment("DISPLAY").empty() || !r.display.empty();
  const bool wayland = !environment("WAYLAND_DISPLAY").empty();
  std::string asked = r.platform;
  std::string source = "-platform " + asked;
  if (asked.empty()) {
    asked = environment("QT_QPA_PLATFORM");
    source = "QT_QPA_PLATFORM=" + asked;
  }
  if (asked.empty()) {
    if (x || wayland) return std::nullopt;
    return "neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  std::vector<std::string> missing;
  std::string_view rest = asked;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find(';'), rest.size());
    const std::string_view entry = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const std::string_view name = entry.substr(0, entry.find(':'));
    if (name.empty()) continue;
    std::string needed;
    if (name == "xcb") {
      if (x) return std::nullopt;
      needed = "DISPLAY";
    } else if (name.starts_with("wayland")) {
      if (wayland) return std::nullopt;
      needed = "WAYLAND_DISPLAY";
    } else {
      return std::nullopt;
    }
    if (std::find(missing.begin(), missing.end(), needed) == missing.end())
      missing.push_back(needed);
  }
  if (missing.empty()) return std::nullopt;
  const std::string what = missing.size() == 1
                               ? missing[0] + " is not set"
                               : "neither " + missing[0] + " nor " + missing[1] + " is set";
  return what + " (" + source + ")";
}

// The usage, with the files of the program as it runs now.
void printHelp(std::ostream& out) {
  const std::string programDir = programFolder();
  const ProgramFolders folders = ProgramFolders::chosen(programDir);
  out << kUsage << "\n"
      << "Телефонная Книга, a phone book for one user: one window over a book of contacts\n"
         "kept in one XML file.\n"
         "\n"
      << "Its files, for the program in " << programDir << ":\n"
      << "  config.ini  " << folders.data << "/config.ini\n"
      << "              the window's settings and the path of the book in use\n"
      << "  base2.xml   " << folders.data << "/base2.xml\n"
      << "              the first book, made at the first start\n"
      << "  lang.ini    " << folders.lang << "/lang.ini\n"
      << "              the languages of the window\n"
      << "config.ini and base2.xml lie in the program's folder when you may write\n"
         "there, otherwise in $XDG_DATA_HOME/phonebook (by default\n"
         "~/.local/share/phonebook), where a lang.ini of your own is read instead of the\n"
         "program's.\n"
         "\n"
         "phonebook-exchange moves the contacts of a book to and from vCard and CSV\n"
         "files; see phonebook-exchange --help.\n"
         "\n"
         "Qt's own options are passed on to Qt, among them -platform NAME,\n"
         "-display DISPLAY, -style STYLE and -reverse. The window needs a graphical\n"
         "session: DISPLAY or WAYLAND_DISPLAY set, or a platform that needs neither,\n"
         "such as -platform offscreen.\n"
         "\n"
         "Exit status: 0 once the window is closed, 1 without a graphical session,\n"
         "2 bad usage.\n";
}

}  // namespace

std::optional<int> answerCommandLine(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& err) {
  const Request r = readArguments(argc, argv);
  switch (r.answer) {
    case Request::Answer::Help:
      printHelp(out);
      return 0;
    case Request::Answer::Version:
      out << kProgram << " " << PHONEBOOK_VERSION << "\n";
      return 0;
    case Request::Answer::BadUsage:
      err << kProgram << ": " << r.problem << "\n"
          << kUsage << "Try '" << kProgram << " --help' for more information.\n";
      return 2;
    case Request::Answer::Window:
      break;
  }
  if (const std::optional<std::string> missing = missingSession(r)) {
    err << kProgram << ": needs a graphical session to show its window, but " << *missing << "\n";
    return 1;
  }
  return std::nullopt;
}

}  // namespace app
