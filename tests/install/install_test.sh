#!/usr/bin/env bash
# Installs the built program into a fresh prefix (with a blank in its name) and checks what
# a user's desktop reads from it: the desktop entry and the metainfo validate, the entry
# names the installed program by its full path and the program's names in English,
# Russian and Ukrainian, the metainfo's release is the build's version, the icons are there
# at every size, and bin/ links to the program; the installed program starts with its own
# folder as its program folder, whatever the working folder; and installing again keeps
# config.ini, the book and a changed lang.ini.
#   install_test.sh BUILD_DIR
set -euo pipefail
export LC_ALL=C.UTF-8

build=$1
id=invalid.phonebook.phonebook
source "$(dirname "${BASH_SOURCE[0]}")/test_support.sh"

for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh --test installs it)"
done

# A build whose data folder is an absolute path (configured with XDG_DATA_HOME set) would
# install outside the temporary prefix.
for var in CMAKE_INSTALL_DATAROOTDIR PHONEBOOK_PROGRAM_DIR; do
  value=$(sed -n "s/^$var:[A-Z]*=//p" "$build/CMakeCache.txt")
  [[ $value == /* ]] && fail "$build has $var=$value; configure it with -DCMAKE_INSTALL_DATAROOTDIR=share"
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")

prefix="$tmp/home dir/.local"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log"
dir="$prefix/share/phonebook"
entry="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"

for f in "$dir/phonebook" "$dir/lang.ini" "$entry" "$metainfo" \
         "$prefix/share/icons/hicolor/scalable/apps/$id.svg"; do
  [ -f "$f" ] || fail "not installed: $f"
done
[ -x "$dir/phonebook" ] || fail "not executable: $dir/phonebook"
for side in 16 22 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${side}x${side}/apps/$id.png"
  [ -f "$png" ] || fail "not installed: $png"
  # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
  size=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$size" = "${side}x${side}" ] || fail "$png is $size"
done

desktop-file-validate "$entry" || fail "desktop entry does not validate"
# Offline: the screenshots' address names no host that answers.
appstreamcli validate --no-net "$metainfo" || fail "metainfo does not validate"
grep -qxF "Exec=\"$dir/phonebook\"" "$entry" || fail "Exec does not name $dir/phonebook: $(grep ^Exec "$entry")"
grep -qxF "Icon=$id" "$entry" || fail "wrong Icon in $entry"
for name in "Name=Phone Book" "Name[ru]=Телефонная Книга" "Name[uk]=Телефонна Книга"; do
  grep -qxF "$name" "$entry" || fail "no $name in $entry"
done
grep -q '<url' "$metainfo" && fail "the metainfo names a web page the project does not have"
grep -qF "<release version=\"$version\" " "$metainfo" ||
  fail "the metainfo's release is not the build's version $version: $(grep '<release ' "$metainfo")"
[ "$(readlink "$prefix/bin/phonebook")" = ../share/phonebook/phonebook ] ||
  fail "bin/phonebook does not link to the program: $(ls -l "$prefix/bin" 2>&1)"

# A first start from another working folder: no config.ini yet, so the designed book path
# does not load and the book moves to base2.xml in the program folder, which config.ini
# names at once (the book itself is made once the load report has been read).
mkdir "$tmp/work"
(cd "$tmp/work" && QT_QPA_PLATFORM=offscreen exec "$dir/phonebook" >"$tmp/run.log" 2>&1) &
pid=$!
await_config "$dir/config.ini" "$dir/base2.xml"
[ -z "$(ls -A "$tmp/work")" ] || fail "the program wrote into its working folder: $(ls -A "$tmp/work")"

# Installing again: the user's settings, book and own lang.ini stay; the shipped lang.ini
# is left beside it.
printf '[SETTING]\nchOntop=1\n' >"$dir/config.ini"
printf '<parent><user/></parent>\n' >"$dir/base2.xml"
printf '[LANGUAGES]\nLang1=Mine\n' >"$dir/lang.ini"
cp "$dir/config.ini" "$tmp/config.ini"
cp "$dir/base2.xml" "$tmp/base2.xml"
cp "$dir/lang.ini" "$tmp/lang.ini"
cmake --install "$build" --prefix "$prefix" >"$tmp/install2.log"
cmp -s "$dir/config.ini" "$tmp/config.ini" || fail "install replaced config.ini"
cmp -s "$dir/base2.xml" "$tmp/base2.xml" || fail "install replaced the book"
cmp -s "$dir/lang.ini" "$tmp/lang.ini" || fail "install replaced a changed lang.ini"
cmp -s "$dir/lang.ini.shipped" "$build/lang.ini" || fail "no shipped lang.ini beside the kept one"

# A lang.ini the user never changed follows the shipped one.
printf '; older\n' >"$dir/lang.ini"
cp "$dir/lang.ini" "$dir/lang.ini.shipped"
cmake --install "$build" --prefix "$prefix" >"$tmp/install3.log"
cmp -s "$dir/lang.ini" "$build/lang.ini" || fail "an unchanged lang.ini was not updated"
echo "install checks passed"
