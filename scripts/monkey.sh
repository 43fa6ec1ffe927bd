#!/usr/bin/env bash
# A longer random session of real mouse clicks, key presses and typed text in the real
# window than scripts/test.sh runs, once as it stands and once with Qt's accessibility
# active (as under a screen reader).
#   scripts/monkey.sh [--release] [--xvfb] SEED COUNT
# SEED chooses every event of the session (the same seed replays it), COUNT is the number
# of events in each of the two runs.
#   --release  the optimised build that users run, in build-release/ (a read of a deleted
#              Qt object crashes there as it does for them); otherwise the sanitizer build
#              in build-asan/, with freed memory filled so that such a read crashes too
#   --xvfb     on a private Xvfb display, the X clipboard at times left without an owner;
#              otherwise on Qt's offscreen platform
# Every event goes to BUILD/monkey-SEED.log as it happens; on a failure the last ones are
# printed. Exits non-zero on a crash, a sanitizer report or a widget that shows other
# than its control holds.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

release=0
xvfb=0
while [ $# -gt 0 ]; do
  case "$1" in
    --release) release=1 ;;
    --xvfb) xvfb=1 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
  shift
done
if [ $# -ne 2 ]; then
  echo "usage: scripts/monkey.sh [--release] [--xvfb] SEED COUNT" >&2
  exit 2
fi
seed=$1
count=$2

bash scripts/install-deps.sh --test
if [ $release -eq 1 ]; then
  build=build-release
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DPHONEBOOK_BENCH=OFF >/dev/null
else
  build=build-asan
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DPHONEBOOK_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:max_free_fill_size=1048576:free_fill_byte=221${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
fi
cmake --build "$build" -j"$(( $(nproc) > 6 ? 6 : $(nproc) ))" --target window_tests

tests="$PWD/$build/tests/window/window_tests"
log="$PWD/$build/monkey-$seed.log"
: >"$log"
export PHONEBOOK_MONKEY_SEED=$seed PHONEBOOK_MONKEY_EVENTS=$count PHONEBOOK_MONKEY_LOG=$log
status=0
for accessible in "" --accessible; do
  if [ $xvfb -eq 1 ]; then
    bash tests/window/on_private_xvfb.sh "$tests" --gtest_filter='RandomWidgets.*' $accessible ||
      status=$?
  else
    QT_QPA_PLATFORM=offscreen "$tests" --gtest_filter='RandomWidgets.*' $accessible || status=$?
  fi
  [ $status -eq 0 ] || break
done
if [ $status -ne 0 ]; then
  echo "--- the last events ($log):" >&2
  tail -n 20 "$log" >&2
  echo "--- replay: scripts/monkey.sh $([ $release -eq 1 ] && echo '--release ')$([ $xvfb -eq 1 ] && echo '--xvfb ')$seed $count" >&2
fi
exit $status
