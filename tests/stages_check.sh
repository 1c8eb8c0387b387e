#!/usr/bin/env bash
# scripts/test's timed stages (scripts/stages.sh), without a whole run: a
# stage's CPU time counts the processes it started and waited for, a
# stage's status is its command's own (so a failing stage fails the run),
# one in the background is ended by a SIGTERM to it, its command too, and
# the report names each stage, with its times and, where it failed, its
# status.
# Usage: stages_check.sh SOURCE_DIR
set -euo pipefail
. "$1/scripts/stages.sh"
. "$1/tests/support/shell_check.sh"

stages_begin "$work/stages"

# CPU spent in a child of a child, which it notes itself at its end: counted.
burn() {
  # shellcheck disable=SC2016  # the child's own
  sh -c 'i=0; while [ "$i" -lt 1000000 ]; do i=$((i + 1)); done; cat "/proc/$$/stat"' >"$work/burnt"
}
stage burning burn
burnt=$(cat "$work/burnt")
read -r -a fields <<<"${burnt##*) }"
burnt=$(((fields[11] + fields[12]) * 10 / stages_ticks))  # tenths of a second
stage sleeping sleep 1

# Those that fail are waited for, so that `set -e` holds in them (bash
# ignores it in a command whose status is tested).
stage_in_background failing sh -c 'exit 3'
status=0
wait "$!" || status=$?
[ "$status" -eq 3 ] || fail "a stage whose command ended with 3 ended with $status"

# A function's own failure ends it there, under set -e.
half_done() {
  false
  touch "$work/went-on"
}
stage_in_background half-done half_done
status=0
wait "$!" || status=$?
[ "$status" -ne 0 ] || fail "a stage whose function failed half way passed"
[ ! -e "$work/went-on" ] || fail "a stage's function went on after a failing command"

# In the background, ended: its command is ended with it.
# shellcheck disable=SC2016  # the child's own
stage_in_background waiting sh -c 'echo $$ >"$1/waiting.pid"; exec sleep 60' sh "$work"
waiting=$!
for _ in $(seq 100); do [ -s "$work/waiting.pid" ] && break; sleep 0.1; done
kill -TERM "$waiting"
status=0
wait "$waiting" || status=$?
[ "$status" -ne 0 ] || fail "a stage ended by SIGTERM passed"
if kill -0 "$(cat "$work/waiting.pid")" 2>/dev/null; then fail "a stage ended by SIGTERM left its command running"; fi

report=$(stages_report)
printf '%s\n' "$report"
# name, wall, CPU, user, system, and the failure's status where there is one.
line() { printf '%s\n' "$report" | awk -v name="$1" '$1 == name'; }
read -r _ _ cpu _ <<<"$(line burning)"
[ "$burnt" -ge 3 ] || fail "the burning child spent only $burnt tenths of a second: too little to tell"
[ "${cpu/./}" -ge "$burnt" ] || fail "the burning stage counted $cpu s of CPU, its child alone spent $burnt tenths of a second"
read -r _ wall cpu _ <<<"$(line sleeping)"
awk -v cpu="$cpu" 'BEGIN { exit !(cpu < 0.5) }' || fail "the sleeping stage counted $cpu s of CPU"
[ "$wall" -ge 1 ] || fail "the sleeping stage's wall time: $wall s"
line failing | grep -q '(failed: 3)$' || fail "the report does not give the failing stage's status: $(line failing)"
line half-done | grep -q '(failed: ' || fail "the report does not show the half-done stage failed: $(line half-done)"
line waiting | grep -q '(failed: ' || fail "the report does not show the stage ended by SIGTERM failed: $(line waiting)"
line burning | grep -q 'failed' && fail "the report shows the burning stage failed"
printf '%s\n' "$report" | grep -q '^  the whole run ' || fail "the report has no line for the whole run"

[ "$failures" -eq 0 ] || exit 1
echo "stages: timed, their statuses kept"
