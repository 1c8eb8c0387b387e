# shellcheck shell=bash
# The parts of scripts/test-in-fresh-root and scripts/test that decide
# whether the other Debian release's run passed, sourced by them and by
# their own test (tests/other_release_check.sh).

# judge_fresh_root_run STAGE LOG KEPT NAME: waits for the process STAGE
# (scripts/test in the fresh root, all its output in LOG), keeps LOG as KEPT,
# and returns 0 only where scripts/test ended with 0 and scripts/check-pristine
# ran every step there, autopkgtest among them. Where it failed, the end of
# LOG and what failed go to stderr, the latter on a line of its own:
# "test-in-fresh-root: FAILED: NAME: ...". STAGE must be this shell's own
# child: the status is STAGE's own, whatever other children this shell has.
judge_fresh_root_run() {
  local stage=$1 log=$2 kept=$3 name=$4 status=0
  wait "$stage" || status=$?
  mkdir -p "$(dirname "$kept")"
  cp "$log" "$kept"
  if [ "$status" -ne 0 ]; then
    tail -n 80 "$log" >&2
    echo "test-in-fresh-root: FAILED: $name: scripts/test ended with $status (its log's end is above; the whole of it is $kept)" >&2
    return 1
  fi
  echo "test-in-fresh-root: $name: its whole log is $kept"
  # Its pristine checks must all have run there, autopkgtest among them,
  # whose user namespace scripts/test-in-fresh-root's pivot_root is for.
  if ! grep -Eq '^check-pristine: [1-9][0-9]* passed, 0 skipped, 0 failed$' "$log"; then
    echo "test-in-fresh-root: FAILED: $name: scripts/check-pristine did not run every step there: $(grep -E '^check-pristine: ' "$log" | tr '\n' ' ')" >&2
    return 1
  fi
  # What ran, from the log: each ctest summary and each step that said so.
  grep -E '^[0-9]+% tests passed|^check-pristine: |^test-in-fresh-root: |^Total Test time|SKIPPED|skipped' "$log" |
    sed 's/^/  /' || true
  # And what each of its stages took (scripts/stages.sh).
  sed -n '/^Stages (wall time/,$p' "$log" | sed 's/^/  /'
}

# judge_other_release OTHER OUT: waits for the process OTHER
# (scripts/test-in-fresh-root, its output in OUT), shows OUT, and returns
# OTHER's own status, saying on stderr that it failed where it did.
judge_other_release() {
  local other=$1 out=$2 status=0
  wait "$other" || status=$?
  cat "$out"
  if [ "$status" -ne 0 ]; then
    echo "scripts/test-in-fresh-root failed ($status)" >&2
  fi
  return "$status"
}
