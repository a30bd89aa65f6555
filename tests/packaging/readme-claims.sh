#!/bin/sh
# What the README tells a new user holds for the binary: the variables that
# automatic colour needs, as --help names them, are named where the README
# speaks of --color=auto, and the -R example is called what it prints.
# Usage: readme-claims.sh OVIK README
set -u
ovik=$1 readme=$2
fail=0

vars=$("$ovik" --help | grep '^ *auto colours' | grep -o '[A-Z][A-Z_]*[A-Z]')
[ -n "$vars" ] || { echo "ovik --help names no variable for --color=auto"; exit 1; }
# The paragraph that explains --color=auto: from its first mention outside
# the examples to the next blank line.
para=$(awk '/^[^ ].*--color=auto/ { on = 1 } on && /^$/ { exit } on' "$readme")
[ -n "$para" ] || { echo "$readme: no paragraph explains --color=auto"; exit 1; }
for v in $vars; do
	if ! printf '%s\n' "$para" | grep -q "\`$v\`"; then
		echo "$readme: the --color=auto paragraph does not name $v"
		fail=1
	fi
done

# -R lists directory by directory; a tree is another view.
if grep -E '^ +ovik [^#]*-[a-zA-Z]*R[a-zA-Z]* [^#]*#.*\btree\b' "$readme"; then
	echo "$readme: the -R example is called a tree"
	fail=1
fi
exit $fail
