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
#  - a library's testing headers (store/testing/store/book_spans.h, named "store/book_spans.h")
#    are its inner workings that the tests and benchmarks reach as well: only the library
#    itself, tests/ and bench/ include them, and only a CMakeLists.txt under tests/ or bench/
#    links their INTERFACE target (store_testing); no program target (app/, exchange/,
#    sync/, ui/, ...) does.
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
      # A testing header: <library folder>/testing/<library folder>/<header>.
      if [ -f "$(dirname "$name")/testing/$name" ]; then
        case $file in
          tests/* | bench/* | "$(dirname "$name")"/*) continue ;;
        esac
      fi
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

# Each CMake file that names a library's testing target (<library>_testing, for each
# <library>/testing/ folder), outside tests/ and bench/, as FILE:LINE.
list_cmake() {
  if command -v git >/dev/null 2>&1 &&
     [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    git ls-files -- 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake'
  else
    find . \( -path './build*' -o -path './.git' -o -path './.cache' \) -prune -o \
      -type f \( -name CMakeLists.txt -o -name '*.cmake' \) -print | sed 's|^\./||' | LC_ALL=C sort
  fi
}
testing_targets=()
for d in */testing; do
  [ -d "$d" ] && testing_targets+=("${d%/testing}_testing")
done
if [ ${#testing_targets[@]} -gt 0 ]; then
  mapfile -t cmake_files < <(list_cmake | grep -vE '^(tests|bench)/')
  pattern="\\b($(IFS='|'; echo "${testing_targets[*]}"))\\b"
  linked=
  for f in "${cmake_files[@]}"; do
    # The library's own CMakeLists.txt defines its testing target; it links it nowhere.
    own=${f%/CMakeLists.txt}_testing
    while IFS= read -r hit; do
      line=${hit%%:*}
      text=${hit#*:}
      case $text in
        *"add_library($own "* | *"target_include_directories($own "* | *"target_link_libraries($own "*) continue ;;
      esac
      linked+="$f:$line"$'\n'
    done < <(sed 's/#.*//' "$f" | grep -nE "$pattern" || true)
  done
  if [ -n "$linked" ]; then
    echo "Program targets that link a library's testing target (only tests/ and bench/ may):" >&2
    printf '%s' "$linked" >&2
    status=1
  fi
fi
exit $status
