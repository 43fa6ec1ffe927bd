#!/usr/bin/env bash
# Checks the sources as they are checked in, before anything is built:
#  - every C++ file is formatted by the checked-in .clang-format (clang-format 14);
#  - the program's code includes our headers only as "folder/name.h" from the source root,
#    so that a header is found through the including library's links and never beside the
#    including file ("../settings/settings.h" or "qt/window.h" from ui/ would slip past the
#    build's per-library include folders). Tests and benchmarks may include a fixture of
#    their own folder by its bare name.
# The sources are the checked-in ones in a git checkout, and otherwise (no git, or a tree
# unpacked from an archive) every .cpp and .h outside the build folders. Finding none is a
# failure, never a pass. Prints each offending file and exits non-zero when there is one.
#   check-sources.sh [--list]    (--list: only print the files it would check)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# Nothing here reads standard input (clang-format would, given no file).
exec </dev/null

list_sources() {
  if command -v git >/dev/null 2>&1 &&
     [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    git ls-files -- '*.cpp' '*.h'
  else
    find . \( -path './build*' -o -path './.git' -o -path './.cache' \) -prune -o \
      -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | LC_ALL=C sort
  fi
}

status=0
mapfile -t sources < <(list_sources)
if [ ${#sources[@]} -eq 0 ]; then
  echo "No .cpp or .h file found under $(pwd)" >&2
  exit 1
fi
if [ "${1-}" = --list ]; then
  printf '%s\n' "${sources[@]}"
  exit 0
fi

if ! clang-format-14 --dry-run --Werror "${sources[@]}" 2>/dev/null; then
  echo "Not formatted as .clang-format says (clang-format-14 -i FILE mends it):" >&2
  for f in "${sources[@]}"; do
    clang-format-14 --dry-run --Werror "$f" >/dev/null 2>&1 || echo "  $f" >&2
  done
  status=1
fi

folders='text|app|ui|store|book|settings|lang|exchange|tests|bench'
bad=$(grep -HnE '^\s*#\s*include\s+"' -- "${sources[@]}" |
  grep -vE "#\s*include\s+\"($folders)/[^\"]+\"" |
  grep -vE '^(tests|bench)/[^:]*:[0-9]+:\s*#\s*include\s+"[^/"]+"' || true)
if [ -n "$bad" ]; then
  echo "Includes that do not name a header from the source root:" >&2
  echo "$bad" >&2
  status=1
fi
exit $status
