#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan/, and runs every test through ctest; the tests over real widgets run again
# against the Release build in build-release/. The real-window tests run on Qt's
# offscreen platform. The benchmarks are built (not run) so that they keep compiling.
# Before building, the sources are checked as checked in (format, include paths). The tests
# run with a home folder that must stay empty, since no test may write into a user's home.
# Last, the Debian package is built and checked (tests/install/package_test.sh).
# Works in any locale, LANG unset included. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh --test
bash scripts/check-sources.sh
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DPHONEBOOK_SANITIZE=ON -DBUILD_TESTING=ON -DPHONEBOOK_BENCH=ON \
  -DCMAKE_INSTALL_DATAROOTDIR=share >/dev/null
cmake --build build-asan -j"$(nproc)"
# The vCard readers from the npm registry that the exchange tests use, into build-asan/npm.
bash tests/exchange/install_readers.sh build-asan

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The seeds of the kill test and of the random session; any other seed replays from the
# command line: PHONEBOOK_RANDOM_SEED=7 build-asan/tests/app/app_tests --gtest_filter='RandomUse*'
export PHONEBOOK_RANDOM_SEED=1 PHONEBOOK_RANDOM_STEPS=3000 PHONEBOOK_KILL_SEED=20261222
# The random session of real events in the window (offscreen, with accessibility active, and
# under Xvfb); scripts/monkey.sh SEED COUNT runs a longer one with any seed.
export PHONEBOOK_MONKEY_SEED=20261225 PHONEBOOK_MONKEY_EVENTS=3000
# In the locale of a fresh machine (LANG unset): each test sets the locale it needs itself.
# The tests see a home folder of their own that must stay empty, and no session bus (the
# test that needs one starts its own): neither the bus of the desktop this runs on nor one
# that libdbus would start through dbus-launch (dbus-x11), which writes into ~/.dbus.
export DBUS_SESSION_BUS_ADDRESS=disabled:
sentinel_home=$(mktemp -d)
trap 'rm -rf "$sentinel_home"' EXIT
run_ctest() {
  HOME=$sentinel_home env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME \
    -u LANG -u LANGUAGE -u LC_ALL ctest --output-on-failure -j"$(nproc)"
}
(cd build-asan && run_ctest)

# The tests over real widgets once more against the build users run: the Release
# configuration that scripts/run.sh installs, here in build-release/ with the tests. A read
# of a deleted Qt object made inside Qt's own code, which ASan cannot see, crashes there.
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DPHONEBOOK_BENCH=OFF >/dev/null
cmake --build build-release -j"$(nproc)" --target phonebook ui_qt_tests window_tests window_hidpi_tests \
  window_x11_tests window_atspi_tests close_window
for dir in ui_qt window; do
  (cd "build-release/tests/$dir" && run_ctest)
done
if [ -n "$(ls -A "$sentinel_home")" ]; then
  echo "Tests wrote into the home folder:" >&2
  (cd "$sentinel_home" && find . -mindepth 1) >&2
  exit 1
fi

# The fuzz targets, built with clang in build-fuzz/, each run once over its seed corpus.
bash scripts/build-fuzz.sh
cd build-fuzz
ctest --output-on-failure

cd ..
bash tests/install/package_test.sh
