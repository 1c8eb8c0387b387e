#!/usr/bin/env bash
# scripts/check-pristine's own logic (scripts/pristine-steps.sh), without a
# pristine run: a bounded step's status is the step's own, so that a failing
# step fails the check; and the subordinate-id lines added for root go
# again, each file put back byte for byte, or removed where there was none.
# Usage: check_pristine_check.sh SOURCE_DIR
set -euo pipefail
. "$1/scripts/pristine-steps.sh"
. "$1/tests/support/shell_check.sh"

# The status: the step's own, and timeout's where it hangs.
for expected in 0 1 3 42; do
  status=0
  bounded sh -c "exit $expected" || status=$?
  [ "$status" -eq "$expected" ] || fail "bounded returned $status for a step that ended with $expected"
done
status=0
limit=1 bounded sleep 30 2>/dev/null || status=$?
[ "$status" -eq 124 ] || fail "bounded returned $status for a step that outlived its limit, not 124"

# The subordinate ids: a file without root's line, one with it, one that
# does not exist.
mkdir "$work/etc" "$work/saved"
printf 'builder:100000:65536\n' >"$work/etc/subuid"
chmod 640 "$work/etc/subuid"
cp -p "$work/etc/subuid" "$work/subuid.before"
printf 'root:200000:65536\n' >"$work/etc/subgid"
cp -p "$work/etc/subgid" "$work/subgid.before"
add_root_subids "$work/saved" "$work/etc/subuid" "$work/etc/subgid" "$work/etc/subnone"
for file in subuid subnone; do
  grep -qx 'root:1000000000:65536' "$work/etc/$file" || fail "no line for root was added to $file"
done
cmp -s "$work/etc/subgid" "$work/subgid.before" || fail "subgid, which had root's line, was changed"
put_back_subids "$work/saved"
cmp -s "$work/etc/subuid" "$work/subuid.before" || fail "subuid was not put back as it was: $(cat "$work/etc/subuid")"
[ "$(stat -c %a "$work/etc/subuid")" = 640 ] || fail "subuid's mode was not put back"
cmp -s "$work/etc/subgid" "$work/subgid.before" || fail "subgid was changed"
[ ! -e "$work/etc/subnone" ] || fail "a file made only for root's line was left: $(cat "$work/etc/subnone")"

[ "$failures" -eq 0 ]
