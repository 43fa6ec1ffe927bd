#!/usr/bin/env bash
# Builds the benchmarks in build-rel/ (Release, no sanitizers) and runs them on synthetic
# books: up to 100,000 records, and up to 1,000,000 for bench_book_io and bench_load (about
# 5 GB of memory and a few minutes; run build-rel/bench/bench_book_io 10000 100000 for fewer).
# Extra arguments go to every benchmark executable. Last, phonebook-exchange sync of 10,000
# records against a local Radicale (bench/sync_bench.py; about half an hour, most of it the
# server's own time for each new card).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh --test
cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPHONEBOOK_BENCH=ON >/dev/null
cmake --build build-rel -j"$(nproc)"
for b in build-rel/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
echo "== sync_bench.py"
/usr/bin/python3 bench/sync_bench.py build-rel/phonebook-exchange build-rel/bench/make_book
