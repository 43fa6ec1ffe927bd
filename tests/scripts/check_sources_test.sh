#!/usr/bin/env bash
# scripts/check-sources.sh outside a git checkout (a tree unpacked from an archive) and
# without git on PATH: it finds the sources by itself (the checked-in ones among them,
# nothing of the build folders), passes a formatted tree, names an unformatted file, fails
# when it finds no source at all, and never waits on standard input (it is given an
# endless one here).
#   check_sources_test.sh SOURCE_DIR
set -euo pipefail
export LC_ALL=C.UTF-8

src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
check() { timeout 120 bash "$1/scripts/check-sources.sh" "${@:2}" </dev/zero; }

# The tree as an archive would hold it: no .git, no build folders.
tree=$tmp/tree
mkdir "$tree"
tar -C "$src" --exclude='./.git' --exclude='./build*' --exclude='./.cache' -cf - . | tar -C "$tree" -xf -
mkdir -p "$tree/build-x/app"
printf 'int  bad ;\n' >"$tree/build-x/app/generated.cpp"

# A PATH on which every command but git is found.
bin=$tmp/bin
mkdir "$bin"
IFS=: read -ra dirs <<<"$PATH"
for d in "${dirs[@]}"; do
  for t in "$d"/*; do
    name=${t##*/}
    [ "$name" = git ] || [ -e "$bin/$name" ] || ln -s "$t" "$bin/$name" 2>/dev/null || true
  done
done

for case in "no checkout" "no git"; do
  path=$PATH
  [ "$case" = "no git" ] && path=$bin
  run=(env PATH="$path" timeout 120 bash "$tree/scripts/check-sources.sh")
  listed=$("${run[@]}" --list </dev/zero) || fail "$case: listing failed"
  grep -qx 'app/main.cpp' <<<"$listed" || fail "$case: app/main.cpp is not checked"
  grep -q '^build' <<<"$listed" && fail "$case: a build folder is checked: $(grep '^build' <<<"$listed")"
  if command -v git >/dev/null && git -C "$src" rev-parse --show-toplevel >/dev/null 2>&1; then
    missing=$(git -C "$src" ls-files -- '*.cpp' '*.h' | grep -vxF -f <(printf '%s\n' "$listed") || true)
    [ -z "$missing" ] || fail "$case: checked-in sources left out: $missing"
  fi
  "${run[@]}" </dev/zero || fail "$case: the formatted tree does not pass"
done

# An unformatted source is named; with no source at all the check fails.
printf 'int  bad ;\n' >"$tree/app/unformatted.cpp"
if out=$(check "$tree" 2>&1); then fail "an unformatted file passed"; fi
grep -qxF '  app/unformatted.cpp' <<<"$out" || fail "the unformatted file is not named: $out"
rm "$tree/app/unformatted.cpp"

# Includes the compiler would find beside the including file or through the tests' source
# root, though no link allows them, are named; those the layout allows pass.
printf '#include "qt/keys.h"\n' >"$tree/ui/wrong_folder.cpp"
printf '#include "../store/xml_tree.h"\n' >"$tree/book/up_and_over.cpp"
printf '#include "store/xml_tree.h"\n' >"$tree/tests/store/private_header.cpp"
printf '#include "store/include/store/xml.h"\n' >"$tree/tests/store/include_folder.cpp"
# The store's testing headers: the store, the tests and the benchmarks only.
printf '#include "store/book_spans.h"\n' >"$tree/exchange/testing_header.cpp"
printf '#include "store/book_spans.h"\n' >"$tree/store/allowed_testing.cpp"
printf '#include "store/serializer.h"\n' >"$tree/bench/allowed_testing.cpp"
printf '#include "store/xml.h"\n#include "xml_tree.h"\n' >"$tree/store/allowed.cpp"
printf '#include "store_fixture.h"\n#include "tests/support/temp_folder.h"\n' \
  >"$tree/tests/store/allowed_test.cpp"
if out=$(check "$tree" 2>&1); then fail "includes against the layout passed"; fi
for wrong in 'ui/wrong_folder.cpp:1: "qt/keys.h"' 'book/up_and_over.cpp:1: "../store/xml_tree.h"' \
  'tests/store/private_header.cpp:1: "store/xml_tree.h"' \
  'tests/store/include_folder.cpp:1: "store/include/store/xml.h"' \
  'exchange/testing_header.cpp:1: "store/book_spans.h"'; do
  grep -qxF "$wrong" <<<"$out" || fail "not named: $wrong in $out"
done
grep -q 'allowed' <<<"$out" && fail "allowed includes are named: $out"
rm "$tree"/ui/wrong_folder.cpp "$tree"/book/up_and_over.cpp "$tree"/tests/store/private_header.cpp \
  "$tree"/tests/store/include_folder.cpp "$tree"/exchange/testing_header.cpp

# A program target that links a testing target is named, by file and line; the tests and
# benchmarks may, and a comment that names one is no link.
cp "$tree/app/CMakeLists.txt" "$tmp/app.cmake"
printf '# store_testing is for the tests\ntarget_link_libraries(app PRIVATE store_testing)\n' \
  >>"$tree/app/CMakeLists.txt"
printf 'target_link_libraries(bench_x PRIVATE store_testing)\n' >>"$tree/bench/CMakeLists.txt"
lines=$(wc -l <"$tree/app/CMakeLists.txt")
if out=$(check "$tree" 2>&1); then fail "a program target linking store_testing passed"; fi
[ "$(grep -c 'CMakeLists.txt:' <<<"$out")" = 1 ] || fail "not only the link named: $out"
grep -qxF "app/CMakeLists.txt:$lines" <<<"$out" || fail "the link is not named: $out"
cp "$tmp/app.cmake" "$tree/app/CMakeLists.txt"
check "$tree" || fail "the tree passes no more once the link is gone"

empty=$tmp/empty
mkdir -p "$empty/scripts"
cp "$src/scripts/check-sources.sh" "$empty/scripts/"
if out=$(check "$empty" 2>&1); then fail "a tree without sources passed"; fi
grep -qF 'No .cpp or .h file found' <<<"$out" || fail "no word of the missing sources: $out"
echo "source check checks passed"
