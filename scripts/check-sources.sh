#!/usr/bin/env bash
# Checks the sources as they are checked in, before anything is built:
#  - every C++ file is formatted by the checked-in .clang-format (clang-format 14);
#  - every quoted include names one of our headers in one of two ways: a library's public
#    header by its path in the library's include folder ("store/xml.h" for
#    store/include/store/xml.h), found only through the including target's links; or a
#    header beside the including file by its bare name (a library's private header, a test
#    folder's own fixture). The compiler alone would also find a path relative to the
#    including file ("qt/keys.h" from ui/, "../store/xml_tree.h" from book/), which no link
#    allows. Tests and benchmarks see the source root, for their fixtures under tests/ and
#    bench/; no library's private header is named from there.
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

# Each include as FILE:LINE:NAME.
bad=
while IFS=: read -r file line name; do
  folder=$(dirname "$file")
  case $name in
    *..* | include/* | */include/*) ;;
    */*)
      # A public header: <library folder>/include/<library folder>/<header>.
      [ -f "$(dirname "$name")/include/$name" ] && continue
      case $file in
        tests/* | bench/*)
          case $name in
            tests/* | bench/*) [ -f "$name" ] && continue ;;
          esac
          ;;
      esac
      ;;
    *)
      [ -f "$folder/$name" ] && continue
      ;;
  esac
  bad+="$file:$line: \"$name\""$'\n'
done < <(grep -HnE '^\s*#\s*include\s+"' -- "${sources[@]}" |
  sed -E 's/^([^:]*):([0-9]+):\s*#\s*include\s+"([^"]*)".*/\1:\2:\3/')
if [ -n "$bad" ]; then
  echo "Includes that name no public header of a library and no header beside the file:" >&2
  printf '%s' "$bad" >&2
  status=1
fi
exit $status
