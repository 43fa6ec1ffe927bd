#!/usr/bin/env bash
# Installs what is missing, builds the program in build/ and opens its window.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPHONEBOOK_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target phonebook
exec ./build/phonebook
