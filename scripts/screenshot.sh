#!/usr/bin/env bash
# Draws the window's pages into docs/:
# - book.png, table.png, settings.png, about.png: offscreen, from a small sample book;
# - book-scale2.png: the book page the same way on a screen scaled by two;
# - xvfb-*.png: the real program, a copy alone in an empty folder, started under Xvfb as a
#   user starts it the first time (the load report dismissed, then each tab clicked).
set -euo pipefail
# xdotool finds the Cyrillic caption only in a UTF-8 locale.
export LC_ALL=C.UTF-8
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh --screenshots
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPHONEBOOK_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target phonebook phonebook-screenshot
# From here on without a session bus, offscreen as under Xvfb.
source scripts/private-xvfb.sh
QT_QPA_PLATFORM=offscreen ./build/app/phonebook-screenshot docs

QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 ./build/app/phonebook-screenshot "$tmp/scale2"
cp "$tmp/scale2/book.png" docs/book-scale2.png

start_private_xvfb

mkdir "$tmp/program"
cp build/phonebook "$tmp/program/"
(cd "$tmp" && exec "$tmp/program/phonebook" >/dev/null 2>&1) &
app=$!
window() { xdotool search --name "$1" 2>/dev/null | head -n1; }
for _ in $(seq 1 100); do [ -n "$(window phonebook)" ] && break; sleep 0.1; done
sleep 1
xdotool key Return
for _ in $(seq 1 100); do [ -n "$(window 'Телефонная Книга')" ] && break; sleep 0.1; done
sleep 1
id=$(window 'Телефонная Книга')
# The tabs' centres, from the left.
tabs=(book:28 table:90 settings:165 about:250)
for tab in "${tabs[@]}"; do
  xdotool mousemove --window "$id" "${tab#*:}" 10 click 1
  sleep 0.5
  import -window "$id" "docs/xvfb-${tab%%:*}.png"
done
echo "docs/: $(cd docs && ls ./*.png | tr '\n' ' ')"
