# shellcheck shell=bash
# The parts of scripts/check-pristine that decide what a run leaves and
# what it reports, sourced by it and by its own test
# (tests/check_pristine_check.sh).

# bounded COMMAND...: COMMAND, ended after `limit` seconds (1200 unless set):
# a step that hangs (on the network, say) fails the check instead of
# holding the run. Its status is COMMAND's own, or timeout's 124 (137 where
# it had to be killed). Not in a process group of its own (--foreground),
# so a stopped run ends it.
bounded() {
  local status=0
  timeout --foreground --kill-after=30 "${limit:-1200}" "$@" || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "check-pristine: timed out after ${limit:-1200} s: ... ${*: -3}" >&2
  fi
  return "$status"
}

# add_root_subids SAVED FILE...: autopkgtest's unshare runner maps root's own
# range of subordinate ids, so each FILE (/etc/subuid, /etc/subgid) without
# a line for root gets one; a copy of it as it was goes into the folder
# SAVED, and the file is named in id_files. put_back_subids SAVED puts back
# every file so named: the copy where there was a file, none where there
# was not.
id_files=()
add_root_subids() {
  local saved=$1 file
  shift
  for file in "$@"; do
    if ! grep -q '^root:' "$file" 2>/dev/null; then
      if [ -e "$file" ]; then cp -p "$file" "$saved/saved${file//\//-}"; fi
      id_files+=("$file")
      echo "root:1000000000:65536" >>"$file"
    fi
  done
}
put_back_subids() {
  local saved=$1 file
  for file in "${id_files[@]}"; do
    if [ -e "$saved/saved${file//\//-}" ]; then cp -p "$saved/saved${file//\//-}" "$file"; else rm -f "$file"; fi
  done
}
