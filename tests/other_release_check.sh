#!/usr/bin/env bash
# The verdict on the other Debian release's run (scripts/other-release-steps.sh),
# without a fresh root: scripts/test-in-fresh-root's on its inner
# scripts/test, and scripts/test's on scripts/test-in-fresh-root. Each run
# stands in for one that has written its log and ends with a given status;
# a sibling that ends first, with 0, is there too, as scripts/test's other
# stages may be. A failing run must fail the verdict and be named, even
# with check-pristine's last line in its log.
# Usage: other_release_check.sh SOURCE_DIR
set -euo pipefail
. "$1/scripts/other-release-steps.sh"
. "$1/tests/support/shell_check.sh"

# run_like STATUS LINE...: in the background, writes each LINE to
# $work/log and ends with STATUS, a moment after its sibling, which ends
# with 0. Sets `run` to its PID.
run_like() {
  local status=$1
  shift
  sh -c 'sleep 0.1' &
  sh -c 'for line in "$@"; do echo "$line"; done; sleep 0.5; exit '"$status" run "$@" >"$work/log" 2>&1 &
  run=$!
}

passed='check-pristine: 7 passed, 0 skipped, 0 failed'
# status of the inner scripts/test | its log's lines | the verdict's status | a line it must print
cases=(
  "3|$passed|1|test-in-fresh-root: FAILED: Debian 13: scripts/test ended with 3 "
  "1|100% tests passed, 0 tests failed out of 5|1|test-in-fresh-root: FAILED: Debian 13: scripts/test ended with 1 "
  "0|$passed|0|  $passed"
  "0|100% tests passed, 0 tests failed out of 5|1|test-in-fresh-root: FAILED: Debian 13: scripts/check-pristine did not run every step there"
  "0|check-pristine: 6 passed, 1 skipped, 0 failed|1|test-in-fresh-root: FAILED: Debian 13: scripts/check-pristine did not run every step there: check-pristine: 6 passed, 1 skipped, 0 failed"
)
for one in "${cases[@]}"; do
  IFS='|' read -r inner line expected said <<<"$one"
  run_like "$inner" "$line"
  status=0
  judge_fresh_root_run "$run" "$work/log" "$work/kept/fresh-root.log" "Debian 13" >"$work/said" 2>&1 || status=$?
  wait
  [ "$status" -eq "$expected" ] ||
    fail "an inner scripts/test that ended with $inner, its log saying \"$line\": the verdict was $status, not $expected: $(cat "$work/said")"
  grep -qF -- "$said" "$work/said" || fail "an inner scripts/test that ended with $inner: no \"$said\" in: $(cat "$work/said")"
  cmp -s "$work/log" "$work/kept/fresh-root.log" || fail "an inner scripts/test that ended with $inner: its log was not kept"
  rm -rf "$work/kept"
done

# scripts/test's own verdict on scripts/test-in-fresh-root: its status,
# and its output shown either way.
for inner in 0 1 77; do
  run_like "$inner" "test-in-fresh-root: what it said"
  status=0
  judge_other_release "$run" "$work/log" >"$work/said" 2>&1 || status=$?
  wait
  [ "$status" -eq "$inner" ] || fail "scripts/test-in-fresh-root ended with $inner, and scripts/test's verdict was $status"
  grep -qx 'test-in-fresh-root: what it said' "$work/said" || fail "its output was not shown: $(cat "$work/said")"
  if [ "$inner" -ne 0 ]; then
    grep -qx "scripts/test-in-fresh-root failed ($inner)" "$work/said" || fail "its failure was not named: $(cat "$work/said")"
  fi
done

[ "$failures" -eq 0 ]
