#!/bin/sh
# CHANGELOG.md's newest release is the version being built, and it turns
# into a Debian changelog that dpkg reads back with every version and its
# date. An "Unreleased" section above the releases has no Debian entry.
# Usage: debian-changelog.sh CONVERTER CHANGELOG.md VERSION
# Exits 77 (skipped) without dpkg-parsechangelog.
command -v dpkg-parsechangelog >/dev/null 2>&1 || { echo "dpkg-dev is not installed"; exit 77; }
set -u
converter=$1 changelog=$2 version=$3
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
fail=0

sh "$converter" "$changelog" "Test Packager <packager@example.org>" >"$out" || exit 1
newest=$(dpkg-parsechangelog -l "$out" -S Version) || exit 1
if [ "$newest" != "$version" ]; then
	echo "newest entry is $newest, the build is $version"
	fail=1
fi
want=$(sed -n 's/^## \([0-9][^ ]*\) (\([0-9-]*\))$/\1 \2/p' "$changelog")
got=$(dpkg-parsechangelog -l "$out" --format rfc822 --all |
	awk '/^Version: / { v = $2 } /^Date: / { sub(/^Date: /, ""); print v, $0 }' |
	while read -r v d; do printf '%s %s\n' "$v" "$(date -u -d "$d" +%F)"; done)
if [ -z "$want" ] || [ "$got" != "$want" ]; then
	printf 'versions and dates differ:\n%s\n--- from CHANGELOG.md:\n%s\n' "$got" "$want"
	fail=1
fi
# Each entry is stamped later than the one below it, releases of one day
# included.
stamps=$(dpkg-parsechangelog -l "$out" --format rfc822 --all |
	sed -n 's/^Date: //p' | while read -r d; do date -u -d "$d" +%s; done)
if ! printf '%s\n' "$stamps" | sort -rnu -c 2>/dev/null; then
	printf 'stamps not newest first, each later than the next:\n%s\n' "$stamps"
	fail=1
fi
# Every item of the newest release is in its Debian entry.
items=$(awk '/^## [0-9]/ { n++ } n == 1 && /^- /' "$changelog" | wc -l)
star=$(dpkg-parsechangelog -l "$out" -S Changes | grep -c '^ *\* ')
if [ "$items" -eq 0 ] || [ "$items" -ne "$star" ]; then
	echo "newest section: $items items in CHANGELOG.md, $star in the Debian entry"
	fail=1
fi
exit $fail
