#!/usr/bin/env bash
# Runs one fuzz target for as long as asked: scripts/fuzz.sh NAME SECONDS [libFuzzer options]
# NAME is book, stream, layout, splice, ini, cp1251, exchange or dav. Builds the targets with
# clang in build-fuzz/ first. New inputs collect in build-fuzz/corpus/NAME (the seeds in
# tests/fuzz/NAME stay as they are; stream, layout and splice start from the book's seeds as
# well); an input that fails is written to build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

if [ $# -lt 2 ]; then
  echo "usage: $0 NAME SECONDS [libFuzzer options]" >&2
  exit 2
fi
name=$1
seconds=$2
shift 2

bash scripts/build-fuzz.sh
mkdir -p "build-fuzz/corpus/$name" build-fuzz/artifacts
seeds=("tests/fuzz/$name")
case "$name" in stream | layout | splice) seeds+=(tests/fuzz/book) ;; esac
exec "build-fuzz/tests/fuzz/fuzz_$name" -max_total_time="$seconds" \
  -artifact_prefix="build-fuzz/artifacts/$name-" "$@" \
  "build-fuzz/corpus/$name" "${seeds[@]}"
