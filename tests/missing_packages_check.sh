#!/usr/bin/env bash
# scripts/packages.sh as the scripts use it, under set -euo pipefail with
# its list read through <(...): every package that is not installed is
# named, those that dpkg has never known among them, once however many
# lists name it, and an installed one is not. Usage: missing_packages_check.sh SOURCE_DIR
set -euo pipefail
. "$1/scripts/packages.sh"
mapfile -t missing < <(missing_packages newton-fractal-never-a-package dpkg newton-fractal-nor-this-one \
  newton-fractal-never-a-package dpkg)
expected="newton-fractal-never-a-package newton-fractal-nor-this-one"
if [ "${missing[*]}" != "$expected" ]; then
  echo "missing_packages named \"${missing[*]}\", not \"$expected\"" >&2
  exit 1
fi
