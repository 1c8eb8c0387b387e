# shellcheck shell=bash
# What the scripts' own checks share, sourced by each: a scratch folder
# removed on exit, and `fail`, which says a failed case on stderr and counts
# it, so that a check names every failing case before it fails (its last
# line: [ "$failures" -eq 0 ]).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
