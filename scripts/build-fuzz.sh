#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz/ (a build folder of their own: libFuzzer needs clang).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPHONEBOOK_FUZZ=ON -DBUILD_TESTING=OFF -DPHONEBOOK_BENCH=OFF >/dev/null
cmake --build build-fuzz -j6 --target fuzz_book fuzz_stream fuzz_ini fuzz_cp1251 fuzz_exchange \
  fuzz_layout fuzz_splice fuzz_dav
