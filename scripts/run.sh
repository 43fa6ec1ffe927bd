#!/usr/bin/env bash
# Installs what building and running need, builds the program in build/, installs it for
# this user and starts the installed program. The program folder (by default
# ~/.local/share/phonebook) holds the program, lang.ini, config.ini and, until another is
# chosen, the phone book; the install never replaces config.ini, a book, or a lang.ini
# the user has changed. ~/.local/bin/phonebook and ~/.local/bin/phonebook-exchange link to
# the two programs; scripts/uninstall.sh removes the install and keeps config.ini and the
# books.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPHONEBOOK_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
if ! out=$(cmake --install build 2>&1); then
  echo "$out" >&2
  exit 1
fi
grep -v -e '^-- Up-to-date' -e '^-- Install configuration' <<<"$out" || true

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' build/CMakeCache.txt)
dir=$(sed -n 's/^PHONEBOOK_PROGRAM_DIR:STRING=//p' build/CMakeCache.txt)
case "$dir" in /*) ;; *) dir="$prefix/$dir" ;; esac
echo "The program lives in $dir (with its config.ini, lang.ini and the phone book);"
echo "the application menu lists it as \"Phone Book\" (\"Телефонная Книга\" in Russian)."
bin=$prefix/$(sed -n 's/^CMAKE_INSTALL_BINDIR:PATH=//p' build/CMakeCache.txt)
case ":$PATH:" in
  *":$bin:"*) echo "\"phonebook\" starts it from a terminal." ;;
  *) echo "$bin/phonebook starts it; $bin is not on your PATH yet (the ~/.profile Debian gives every new user adds it at the next login; root's does not: add PATH=\"$bin:\$PATH\" to it)." ;;
esac
exec "$dir/phonebook"
