#!/usr/bin/env bash
# Draws the window's four pages offscreen into docs/ (book.png, table.png, settings.png,
# about.png), from a small sample book.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPHONEBOOK_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target phonebook-screenshot
QT_QPA_PLATFORM=offscreen ./build/app/phonebook-screenshot docs
