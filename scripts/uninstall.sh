#!/usr/bin/env bash
# Removes a per-user install of the program (scripts/run.sh, `cmake --install`): what the
# install listed in the program folder's install_manifest.txt, each file only while it is
# as the install left it: the executables, lang.ini and lang.ini.shipped, the desktop
# entry, the icons, the metainfo, the sync timer's systemd units and the links in
# ~/.local/bin; then each folder the install made, once it is empty (a folder that was
# there before the install stays). config.ini and the books were never installed, so they
# stay, and so does a lang.ini you have changed; the script lists what it kept and where,
# and names a sync timer that is still enabled.
#   uninstall.sh [PROGRAM_FOLDER]
# The program folder is by default the one a per-user install uses:
# $XDG_DATA_HOME/phonebook when XDG_DATA_HOME is an absolute path, else
# $HOME/.local/share/phonebook.
set -euo pipefail

if [ $# -gt 0 ]; then
  dir=${1%/}
elif [[ ${XDG_DATA_HOME-} == /* ]]; then
  dir=${XDG_DATA_HOME%/}/phonebook
else
  dir=$HOME/.local/share/phonebook
fi
manifest=$dir/install_manifest.txt
if [ ! -f "$manifest" ]; then
  echo "No install of the program in $dir (it has no install_manifest.txt)." >&2
  echo "Name the program folder: $0 FOLDER" >&2
  exit 1
fi

kept=()
folders=()
while IFS=$'\t' read -r kind value path; do
  [ -n "$path" ] || continue
  case $kind in
    file)
      if [ -f "$path" ] && [ ! -L "$path" ]; then
        if [ "$(sha256sum <"$path" | cut -d' ' -f1)" = "$value" ]; then
          rm -f -- "$path"
          echo "Removed: $path"
        else
          kept+=("$path (changed since it was installed)")
        fi
      fi
      ;;
    link)
      if [ -L "$path" ] && [ "$(readlink -- "$path")" = "$value" ]; then
        rm -f -- "$path"
        echo "Removed: $path"
      fi
      ;;
    dir)
      # Listed the deepest first; the program folder is seen to below.
      [ "$path" = "$dir" ] || folders+=("$path")
      ;;
  esac
done <"$manifest"
rm -f -- "$manifest"

if rmdir -- "$dir" 2>/dev/null; then
  echo "Removed: $dir (nothing of yours was left in it)"
else
  echo "Kept, with what you made in it: $dir"
  for f in "$dir"/* "$dir"/.[!.]*; do
    [ -e "$f" ] || [ -L "$f" ] || continue
    echo "  $(basename -- "$f")"
  done
fi
for f in "${folders[@]}"; do
  rmdir -- "$f" 2>/dev/null && echo "Removed: $f"
done
for k in "${kept[@]}"; do
  echo "Kept: $k"
done
# The book in use may lie anywhere; config.ini names it, in Windows-1251 or, after a
# byte-order mark, in UTF-8.
if [ -f "$dir/config.ini" ]; then
  book=$(LC_ALL=C sed -n '1s/^\xef\xbb\xbf//; s/\r$//; s/^[[:space:]]*edFilepath[[:space:]]*=[[:space:]]*//Ip' \
    "$dir/config.ini" | tail -n1)
  if [ -n "$book" ]; then
    if [ "$(head -c3 "$dir/config.ini" | od -An -tx1 | tr -d ' ')" != efbbbf ]; then
      book=$(iconv -f WINDOWS-1251 -t UTF-8 <<<"$book")
    fi
    echo "Your phone book, kept: $book"
  fi
fi
# A sync timer the user enabled is a link in their systemd folder to the unit just
# removed: systemd would go on running it until it next reloads, and then find it gone.
shopt -s nullglob
for timer in "${XDG_CONFIG_HOME:-$HOME/.config}"/systemd/user/timers.target.wants/phonebook-sync@*.timer; do
  name=$(basename -- "$timer")
  echo "Still enabled, and its unit removed: $name; turn it off with: systemctl --user disable --now '$name'"
done
