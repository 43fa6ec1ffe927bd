#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh and checks it without installing it
# into this system: its file list, its dependencies, no RPATH, no lintian error, desktop
# files that validate; unpacked into a temporary root whose program folder no user may
# write, the program started as an ordinary user keeps its config.ini in that user's data
# folder; the sync timer's units in /usr/lib/systemd/user, enabled by nothing; installed into and removed from another temporary root with dpkg --root, the
# removal takes the program away and leaves config.ini and the books, the users' and any
# beside the program alike.
#   package_test.sh
set -euo pipefail
export LC_ALL=C.UTF-8
export PATH="$PATH:/usr/sbin:/sbin"

source_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
id=invalid.phonebook.phonebook
source "$source_root/tests/install/test_support.sh"
chmod 0755 "$tmp"  # for the ordinary user the test starts the program as
for tool in dpkg-deb lintian readelf desktop-file-validate appstreamcli setpriv; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh --test installs it)"
done

deb=$(bash "$source_root/scripts/package.sh" 2>"$tmp/package.log" | tail -n1) ||
  { cat "$tmp/package.log" >&2; fail "scripts/package.sh failed"; }
[ "$deb" = "$(ls "$source_root"/build-deb/*.deb)" ] || fail "the last line is not the package in build-deb/: $deb"
echo "package: $deb"

# Every file and link of the package, folders left out.
expected=(
  ./usr/bin/phonebook
  ./usr/bin/phonebook-exchange
  ./usr/lib/phonebook/lang.ini
  ./usr/lib/phonebook/phonebook
  ./usr/lib/phonebook/phonebook-exchange
  "./usr/lib/systemd/user/phonebook-sync@.service"
  "./usr/lib/systemd/user/phonebook-sync@.timer"
  "./usr/share/applications/$id.desktop"
  ./usr/share/doc/phonebook/changelog.gz
  ./usr/share/doc/phonebook/copyright
)
for side in 128 16 22 24 256 32 48 64; do
  expected+=("./usr/share/icons/hicolor/${side}x${side}/apps/$id.png")
done
expected+=(
  "./usr/share/icons/hicolor/scalable/apps/$id.svg"
  ./usr/share/man/man1/phonebook-exchange.1.gz
  ./usr/share/man/man1/phonebook.1.gz
  "./usr/share/metainfo/$id.metainfo.xml"
)
contents=$(dpkg-deb -c "$deb")
listed=$(awk '$1 !~ /^d/ {print $6}' <<<"$contents" | sort)
[ "$listed" = "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
  fail "the package holds other files: $(diff <(printf '%s\n' "${expected[@]}" | sort) - <<<"$listed")"
for program in phonebook phonebook-exchange; do
  grep -qF "./usr/bin/$program -> ../lib/phonebook/$program" <<<"$contents" ||
    fail "/usr/bin/$program is not a relative link to the program"
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libqt6widgets6 libxml2 libsecret-1-0; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "no dependency on $lib"
done
# The face the window's layout is measured for.
[ "$(dpkg-deb -f "$deb" Recommends)" = fonts-liberation2 ] ||
  fail "does not recommend fonts-liberation2: $(dpkg-deb -f "$deb" Recommends)"

lintian --fail-on error "$deb" >"$tmp/lintian.log" 2>&1 || { cat "$tmp/lintian.log" >&2; fail "lintian reports an error"; }
cat "$tmp/lintian.log"

# Unpacked as dpkg would lay it out, the program folder as unwritable as it is under /usr.
x=$tmp/unpacked
dpkg-deb -x "$deb" "$x"
readelf -d "$x/usr/lib/phonebook/phonebook" | grep -E 'RPATH|RUNPATH' && fail "the program has a library search path"
desktop-file-validate "$x/usr/share/applications/$id.desktop" || fail "desktop entry does not validate"
# Offline: the screenshots' address names no host that answers.
appstreamcli validate --no-net "$x/usr/share/metainfo/$id.metainfo.xml" || fail "metainfo does not validate"
grep -qxF 'License: GPL-3+' "$x/usr/share/doc/phonebook/copyright" || fail "the copyright names no GPL-3+"
grep -qxF 'Exec="/usr/lib/phonebook/phonebook"' "$x/usr/share/applications/$id.desktop" ||
  fail "Exec does not name the installed program"
grep -q '^Path=' "$x/usr/share/applications/$id.desktop" && fail "the entry starts the program in its read-only folder"
# The sync timer is shipped off: no maintainer script enables it (the package has none).
grep -qxF 'ExecStart="/usr/lib/phonebook/phonebook-exchange" sync "%f" --skip-if-open' \
  "$x/usr/lib/systemd/user/phonebook-sync@.service" || fail "the sync service does not run the installed program"
dpkg-deb -e "$deb" "$tmp/control"
[ "$(ls "$tmp/control")" = "$(printf '%s\n' control md5sums)" ] ||
  fail "the package has maintainer scripts: $(ls "$tmp/control")"
chmod -R a-w "$x/usr"

# An ordinary user's first start: as root, the user "nobody", who must be able to reach
# the unpacked program in the temporary folder (not so when TMPDIR lies where only root
# may enter).
as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
home=$tmp/home
mkdir -m 0777 "$home" "$tmp/work"
data=$home/.local/share/phonebook
if ! "${as_user[@]}" test -x "$x/usr/bin/phonebook"; then
  echo "skipped the first start as an ordinary user: the user nobody cannot run $x/usr/bin/phonebook"
else
  (cd "$tmp/work" && exec env -u XDG_DATA_HOME HOME="$home" QT_QPA_PLATFORM=offscreen \
    "${as_user[@]}" "$x/usr/bin/phonebook" >"$tmp/run.log" 2>&1) &
  pid=$!
  await_config "$data/config.ini" "$data/base2.xml"
  grep -q 'Unable to write' "$tmp/run.log" && fail "a write failed: $(cat "$tmp/run.log")"
  [ "$(ls "$x/usr/lib/phonebook")" = "$(printf 'lang.ini\nphonebook\nphonebook-exchange')" ] ||
    fail "the program folder changed: $(ls "$x/usr/lib/phonebook")"
fi

# dpkg itself, on a root of its own.
r=$tmp/root
mkdir -p "$r/var/lib/dpkg/info" "$r/var/lib/dpkg/updates"
touch "$r/var/lib/dpkg/status"
dpkg_root=(dpkg --root="$r" --log="$tmp/dpkg.log" --force-depends --force-not-root)
"${dpkg_root[@]}" -i "$deb" >"$tmp/dpkg-i.log" 2>&1 || { cat "$tmp/dpkg-i.log" >&2; fail "dpkg -i failed"; }
[ -x "$r/usr/bin/phonebook" ] || fail "dpkg -i put no /usr/bin/phonebook"
user_files=("$r/home/user/.local/share/phonebook/config.ini" "$r/home/user/.local/share/phonebook/base2.xml"
            "$r/usr/lib/phonebook/config.ini" "$r/usr/lib/phonebook/base2.xml")
mkdir -p "$r/home/user/.local/share/phonebook"
for f in "${user_files[@]}"; do echo "$f" >"$f"; done
"${dpkg_root[@]}" -r phonebook >"$tmp/dpkg-r.log" 2>&1 || { cat "$tmp/dpkg-r.log" >&2; fail "dpkg -r failed"; }
for f in /usr/bin/phonebook /usr/lib/phonebook/phonebook /usr/lib/phonebook/lang.ini \
         "/usr/share/applications/$id.desktop" "/usr/share/metainfo/$id.metainfo.xml"; do
  [ -e "$r$f" ] || [ -L "$r$f" ] && fail "dpkg -r left $f"
done
for f in "${user_files[@]}"; do
  [ "$(cat "$f" 2>/dev/null)" = "$f" ] || fail "dpkg -r removed or changed ${f#"$r"}"
done
echo "package checks passed"
