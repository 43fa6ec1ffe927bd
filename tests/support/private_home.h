#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/temp_folder.h"

// A home folder of the test run's own: HOME and the XDG base folders point into a fresh
// temporary folder for as long as this object lives, so that what Qt and the libraries
// under it keep for a user (the file dialog's history in QtProject.conf, caches) lands
// there and never in the home of whoever runs the tests. Made before the application
// object, which reads these variables once.
// The process has no session bus either, unless it was given one of its own (the AT-SPI
// tests run under dbus-run-session): not the bus of a desktop the tests were started from,
// and not one that libdbus starts through dbus-launch (dbus-x11) when the address is unset,
// which keeps its files in ~/.dbus.
namespace test_support {

class PrivateHome {
 public:
  enum class SessionBus { None, Given };

  explicit PrivateHome(SessionBus bus = SessionBus::None) {
    if (bus == SessionBus::None) ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    const std::filesystem::path& home = m_folder.path();
    set("HOME", home);
    set("XDG_CONFIG_HOME", home / ".config");
    set("XDG_CACHE_HOME", home / ".cache");
    set("XDG_DATA_HOME", home / ".local/share");
    set("XDG_STATE_HOME", home / ".local/state");
    const std::filesystem::path runtime = home / "runtime";
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    set("XDG_RUNTIME_DIR", runtime);
  }
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;

 private:
  static void set(const char* name, const std::filesystem::path& value) {
    ::setenv(name, value.c_str(), 1);
  }

  TempFolder m_folder{"test_home"};
};

}  // namespace test_support
