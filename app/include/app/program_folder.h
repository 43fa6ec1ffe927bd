#pragma once

#include <string>

namespace app {

// The folder of the running executable (without a trailing separator), whatever the
// working folder: config.ini and lang.ini live there.
std::string programFolder();

// The folders the program keeps its files in, decided once at start from the program
// folder. A program folder the user may write (a per-user install, a copied executable)
// holds everything, as it always has. One the user may not write (a system install under
// /usr) would refuse config.ini and the fallback book, so each user then gets a data
// folder of their own, $XDG_DATA_HOME/phonebook (~/.local/share/phonebook when that is not
// set), made at the first start: config.ini and base2.xml live there, and lang.ini is read
// from it when the user has put one there, else from the program folder.
struct ProgramFolders {
  std::string data;  // config.ini and base2.xml
  std::string lang;  // the folder whose lang.ini is read

  // Everything in `folder`.
  static ProgramFolders sole(const std::string& folder) { return {folder, folder}; }
  // For the program folder `programDir`, by the rule above. The per-user folder is made
  // here when it is missing; one that cannot be made is reported by the first write of
  // config.ini into it, with that file's path.
  static ProgramFolders of(const std::string& programDir);
  // The same folders, only looked at: nothing is made (what --help shows).
  static ProgramFolders chosen(const std::string& programDir);
};

// $XDG_DATA_HOME/phonebook when XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/phonebook, the home folder taken from the user database when HOME is
// not set.
std::string userDataFolder();

}  // namespace app
