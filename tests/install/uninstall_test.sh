#!/usr/bin/env bash
# A per-user install into a temporary home folder and its removal by scripts/uninstall.sh:
# the program and phonebook-exchange are on PATH through ~/.local/bin and start from
# there; the removal takes away everything the install put in place, the folders it made
# among it, and keeps config.ini, the book, a lang.ini the user changed, a file in
# ~/.local/bin that is not the install's and the folders that were there before, and says
# where they are. XDG_DATA_HOME, when set, names the folder as it does for the install.
#   uninstall_test.sh BUILD_DIR
set -euo pipefail
export LC_ALL=C.UTF-8

build=$1
uninstall="$(dirname "${BASH_SOURCE[0]}")/../../scripts/uninstall.sh"
source "$(dirname "${BASH_SOURCE[0]}")/test_support.sh"
# Every file and link under the home folder, folders left out.
files() { (cd "$HOME" && find . ! -type d | sort); }
folders() { (cd "$HOME" && find . -type d | sort); }

export HOME="$tmp/home"
unset XDG_DATA_HOME XDG_CONFIG_HOME
mkdir -p "$HOME"
dir=$HOME/.local/share/phonebook
cmake --install "$build" --prefix "$HOME/.local" >"$tmp/install.log"
[ -s "$dir/install_manifest.txt" ] || fail "no install_manifest.txt in $dir"
# Inside the home folder the menu entry starts the program in its own folder, as before.
grep -qxF "Path=$dir" "$HOME/.local/share/applications/invalid.phonebook.phonebook.desktop" ||
  fail "the per-user menu entry does not start the program in $dir"
# The sync timer lies where the user's systemd finds it, off: enabled, as systemctl does
# it, by a link in the user's systemd folder.
units=$HOME/.local/share/systemd/user
[ "$(ls "$units")" = "$(printf '%s\n' phonebook-sync@.service phonebook-sync@.timer)" ] ||
  fail "the sync timer's units are not in $units: $(ls -A "$units" 2>&1)"
[ -e "$HOME/.config" ] && fail "the install enabled something: $(find "$HOME/.config")"
timer='phonebook-sync@home-user-base2.xml.timer'
mkdir -p "$HOME/.config/systemd/user/timers.target.wants"
ln -s "$units/phonebook-sync@.timer" "$HOME/.config/systemd/user/timers.target.wants/$timer"

# Started by its name on PATH, from another folder: its folder is the real program folder.
mkdir "$tmp/work"
(cd "$tmp/work" && PATH="$HOME/.local/bin:$PATH" QT_QPA_PLATFORM=offscreen exec phonebook \
  >"$tmp/run.log" 2>&1) &
pid=$!
await_config "$dir/config.ini" "$dir/base2.xml"
printf '<parent><user/></parent>\n' >"$dir/base2.xml"
version=$(cd "$tmp/work" && PATH="$HOME/.local/bin:$PATH" phonebook-exchange --version) ||
  fail "phonebook-exchange is not on PATH through ~/.local/bin"
echo "$version"

out=$(bash "$uninstall") || fail "uninstall failed: $out"
echo "$out"
[ "$(files)" = "$(printf '%s\n' "./.config/systemd/user/timers.target.wants/$timer" \
  ./.local/share/phonebook/base2.xml ./.local/share/phonebook/config.ini)" ] ||
  fail "left behind or removed the wrong files: $(files)"
# The install made every folder from ~/.local down; those that hold nothing are gone.
[ "$(folders)" = "$(printf '%s\n' . ./.config ./.config/systemd ./.config/systemd/user \
  ./.config/systemd/user/timers.target.wants ./.local ./.local/share ./.local/share/phonebook)" ] ||
  fail "left behind or removed the wrong folders: $(folders)"
grep -qxF "Still enabled, and its unit removed: $timer; turn it off with: systemctl --user disable --now '$timer'" \
  <<<"$out" || fail "does not name the timer still enabled"
rm -r "$HOME/.config"
grep -qxF "Kept, with what you made in it: $dir" <<<"$out" || fail "does not say where the files are"
grep -qxF "  config.ini" <<<"$out" || fail "does not list config.ini"
grep -qxF "Your phone book, kept: $dir/base2.xml" <<<"$out" || fail "does not name the book"

# Installed again, twice: a changed lang.ini, a program of somebody else's in ~/.local/bin
# that the install leaves alone, another program's menu entry and an empty metainfo folder
# that were there before. The home folder's variable is given up for XDG_DATA_HOME.
mkdir -p "$HOME/.local/bin" "$HOME/.local/share/applications" "$HOME/.local/share/metainfo"
printf '#!/bin/sh\n' >"$HOME/.local/bin/phonebook"
printf '[Desktop Entry]\n' >"$HOME/.local/share/applications/other.desktop"
cmake --install "$build" --prefix "$HOME/.local" >"$tmp/install2.log" 2>&1
cmake --install "$build" --prefix "$HOME/.local" >>"$tmp/install2.log" 2>&1
grep -q "Not replacing $HOME/.local/bin/phonebook" "$tmp/install2.log" ||
  fail "no word of the file in ~/.local/bin: $(cat "$tmp/install2.log")"
printf '[LANGUAGES]\nLang1=Mine\n' >"$dir/lang.ini"
export XDG_DATA_HOME=$HOME/.local/share
out=$(HOME=$tmp/elsewhere bash "$uninstall") || fail "uninstall with XDG_DATA_HOME failed: $out"
echo "$out"
expected=$(printf '%s\n' ./.local/bin/phonebook ./.local/share/applications/other.desktop \
  ./.local/share/phonebook/base2.xml ./.local/share/phonebook/config.ini ./.local/share/phonebook/lang.ini)
[ "$(files)" = "$expected" ] || fail "left behind or removed the wrong files: $(files)"
# The icon folders the first of the two installs made are gone too; the folders that were
# there before stay, the empty one included.
expected=$(printf '%s\n' . ./.local ./.local/bin ./.local/share ./.local/share/applications \
  ./.local/share/metainfo ./.local/share/phonebook)
[ "$(folders)" = "$expected" ] || fail "left behind or removed the wrong folders: $(folders)"
grep -qxF "Kept: $dir/lang.ini (changed since it was installed)" <<<"$out" ||
  fail "does not say that the changed lang.ini was kept"

# Nothing installed there: it says so and fails.
if out=$(bash "$uninstall" 2>&1); then fail "uninstall without an install succeeded: $out"; fi
grep -qF "No install of the program in $dir" <<<"$out" || fail "unclear without an install: $out"
echo "uninstall checks passed"
