#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that phonebook-exchange lies beside the
# program in its program folder and works from there, whatever the working folder.
#   install_test.sh BUILD_DIR
set -euo pipefail

build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix="$tmp/home dir/.local"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log"
dir="$prefix/share/phonebook"
exe="$dir/phonebook-exchange"
[ -x "$dir/phonebook" ] || fail "the program is not installed: $dir/phonebook"
[ -x "$exe" ] || fail "not installed beside the program: $exe"

mkdir "$tmp/work"
cd "$tmp/work"
version=$("$exe" --version)
[ "$version" = "phonebook-exchange 1.0" ] || fail "--version says: $version"
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nN:Иванов;Иван;;;\r\nTEL;TYPE=CELL:+7 900 000-00-00\r\nEND:VCARD\r\n' >in.vcf
"$exe" import in.vcf book.xml >/dev/null || fail "import from the installed program failed"
"$exe" export book.xml out.csv >/dev/null || fail "export from the installed program failed"
grep -q '^Иван,,Иванов,Иван Иванов,' out.csv || fail "the exported CSV is not the imported card: $(cat out.csv)"

# On PATH as the program is: a link in the prefix's bin folder.
link="$prefix/bin/phonebook-exchange"
[ -L "$link" ] && [ "$(readlink -f "$link")" = "$(readlink -f "$exe")" ] ||
  fail "no link to the installed program at $link"
