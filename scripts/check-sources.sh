#!/usr/bin/env bash
# Checks the sources as they are checked in, before anything is built:
#  - every C++ file is formatted by the checked-in .clang-format (clang-format 14);
#  - the program's code includes our headers only as "folder/name.h" from the source root,
#    so that a header is found through the including library's links and never beside the
#    including file ("../settings/settings.h" or "qt/window.h" from ui/ would slip past the
#    build's per-library include folders). Tests and benchmarks may include a fixture of
#    their own folder by its bare name.
# Prints each offending file and exits non-zero when there is one.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

status=0
mapfile -t sources < <(git ls-files '*.cpp' '*.h')

if ! clang-format-14 --dry-run --Werror "${sources[@]}" 2>/dev/null; then
  echo "Not formatted as .clang-format says (clang-format-14 -i FILE mends it):" >&2
  for f in "${sources[@]}"; do
    clang-format-14 --dry-run --Werror "$f" >/dev/null 2>&1 || echo "  $f" >&2
  done
  status=1
fi

folders='app|ui|store|book|settings|lang|exchange|tests|bench'
bad=$(git grep -nE '^\s*#\s*include\s+"' -- '*.cpp' '*.h' |
  grep -vE "#\s*include\s+\"($folders)/[^\"]+\"" |
  grep -vE '^(tests|bench)/[^:]*:[0-9]+:\s*#\s*include\s+"[^/"]+"' || true)
if [ -n "$bad" ]; then
  echo "Includes that do not name a header from the source root:" >&2
  echo "$bad" >&2
  status=1
fi
exit $status
