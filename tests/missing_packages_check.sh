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

# The same on a machine with a package installed for two architectures and
# one for all, as dpkg 1.21 answers (seen on this project's Debian 12 host,
# with libpng16-16 installed for amd64, arm64 and i386, and
# fonts-dejavu-core for all): the bare name of a package installed for
# several architectures gives one status each, run together
# ("installedinstalled"); a name with its architecture gives that one; an
# architecture-all package answers to its bare name and to :all alone; an
# unknown name is an error. A stub dpkg and dpkg-query on PATH answer so.
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
cat >"$stubs/dpkg" <<'STUB'
#!/bin/sh
[ "$1" = --print-architecture ] && echo amd64
STUB
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
# dpkg-query -W -f=FORMAT NAME, for the names of the machine above.
for name; do :; done
case "$name" in
  libnf-both) printf installedinstalled ;;
  libnf-both:amd64 | libnf-both:arm64 | nf-data | nf-data:all) printf installed ;;
  *) echo "dpkg-query: no packages found matching $name" >&2; exit 1 ;;
esac
STUB
chmod +x "$stubs/dpkg" "$stubs/dpkg-query"
mapfile -t missing < <(PATH="$stubs:$PATH" missing_packages libnf-both nf-data libnf-both:arm64 libnf-both:i386 \
  libnf-none)
expected="libnf-both:i386 libnf-none"
if [ "${missing[*]}" != "$expected" ]; then
  echo "with a package installed for amd64 and arm64, missing_packages named \"${missing[*]}\", not \"$expected\"" >&2
  exit 1
fi
