#!/bin/sh
# The manual passes mandoc's lint without a message, as written and as
# installed. Usage: manual-lint.sh SOURCE INSTALLED. Exits 77 (skipped)
# without mandoc.
command -v mandoc >/dev/null 2>&1 || { echo "mandoc is not installed"; exit 77; }
fail=0
source=$1 installed=$2
if ! grep -q '^\.Os ovik [0-9]' "$installed"; then
	echo "$installed: no version on the .Os line"
	fail=1
fi
for page in "$source" "$installed"; do
	# Every message fails, but the one about the machine's own manual
	# database (makewhatis not run since a page it refers to came), and in
	# the installed manual the version the build put on the .Os line.
	out=$(mandoc -Tlint "$page" 2>&1 | grep -v ': outdated mandoc.db lacks ' |
		if [ "$page" = "$installed" ]; then
			grep -v ':[0-9]*:[0-9]*: STYLE: operating system explicitly specified: Os ovik '
		else
			cat
		fi)
	if [ -n "$out" ]; then
		printf '%s\n' "$out"
		fail=1
	fi
done
exit $fail
