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
	# database, and in the installed manual the version the build put on
	# the .Os line. mandoc looks a cross-reference up in that database
	# and then among the files; where it finds only the file (no database,
	# as Debian ships none, or one made before the page came) it says the
	# database lacks it; a page found nowhere is still reported.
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
