# shellcheck shell=bash
# The stages of a long run, each timed: sourced by scripts/test.
#   stages_begin FOLDER     the records go into FOLDER (emptied first)
#   stage NAME COMMAND...   runs COMMAND (a command or a function) as the
#                           stage NAME, under `set -e`, and records its wall
#                           time and its CPU time: user and system, its own
#                           and that of every process it waited for
#   stage_in_background NAME COMMAND...
#                           the same in the background: $! is the stage's,
#                           and a SIGTERM to it is passed on to COMMAND and
#                           waits for it
#   stages_report           prints the records, in the order the stages
#                           began, and the whole run's wall and CPU time
# A stage runs in a subshell of its own: what it sets in the shell stays
# there. As with any function under `set -e`, a stage that is to stop at
# its command's first failure is called on its own, not as part of an `if`,
# `||` or `&&` (bash ignores `set -e` inside those).

stages_folder=""
stages_started=$SECONDS
stages_ticks=$(getconf CLK_TCK)

stages_begin() {
  stages_folder=$1
  rm -rf "$stages_folder"
  mkdir -p "$stages_folder"
  stages_started=$SECONDS
}

# cpu_ticks PID: the user and system clock ticks of PID and of its children
# that it has waited for (/proc/PID/stat's utime, stime, cutime, cstime).
cpu_ticks() {
  local stat fields
  stat=$(cat "/proc/$1/stat")
  # The fields after the command's name, which is in parentheses: the
  # state first.
  read -r -a fields <<<"${stat##*) }"
  echo "$((fields[11] + fields[13])) $((fields[12] + fields[14]))"
}

stage() {
  (stage_run "$@")
}

stage_in_background() {
  stage_run "$@" &
}

# stage_run NAME COMMAND...: the stage, in the subshell it is given.
stage_run() {
  local name=$1
  shift
  stage_begun=$SECONDS
  stage_order=$(printf '%06d' "$((SECONDS - stages_started))")
  stage_pid=""
  # shellcheck disable=SC2064  # the name, now
  trap "stage_end '$name' \"\$?\"" EXIT
  # shellcheck disable=SC2154  # set below, before a signal can come
  trap '[ -z "$stage_pid" ] || { kill -TERM "$stage_pid" 2>/dev/null; wait "$stage_pid"; }; exit 143' TERM
  "$@" &
  stage_pid=$!
  wait "$stage_pid"
}

# stage_end NAME STATUS: the record of the stage that ends.
stage_end() {
  local me=$BASHPID user system
  read -r user system <<<"$(cpu_ticks "$me")"
  printf '%s %s %s %s %s\n' "$1" "$((SECONDS - stage_begun))" "$user" "$system" "$2" \
    >"$stages_folder/$stage_order-$me"
}

# seconds TICKS: TICKS as seconds, to one decimal.
seconds() {
  local tenths=$((($1 * 10 + stages_ticks / 2) / stages_ticks))
  echo "$((tenths / 10)).$((tenths % 10))"
}

stages_report() {
  local file name wall user system status total
  [ -n "$stages_folder" ] || return 0
  echo "Stages (wall time; CPU time, user + system, of the stage and its children):"
  printf '  %-30s %8s %10s %10s %10s\n' stage "wall/s" "CPU/s" "user/s" "system/s"
  for file in "$stages_folder"/*; do
    [ -e "$file" ] || continue
    read -r name wall user system status <"$file"
    printf '  %-30s %8s %10s %10s %10s%s\n' "$name" "$wall" "$(seconds "$((user + system))")" \
      "$(seconds "$user")" "$(seconds "$system")" "$([ "$status" -eq 0 ] || echo "  (failed: $status)")"
  done
  read -r user system <<<"$(cpu_ticks "$$")"
  total=$((user + system))
  printf '  %-30s %8s %10s %10s %10s\n' "the whole run" "$((SECONDS - stages_started))" "$(seconds "$total")" \
    "$(seconds "$user")" "$(seconds "$system")"
}
