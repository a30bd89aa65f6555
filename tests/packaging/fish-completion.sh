#!/bin/sh
# The fish completion: candidates for --col, --color= and -, and none after
# the first operand or "--", where ovik stops reading options.
# The options offered are those ovik --help lists.
# Usage: fish-completion.sh COMPLETION-FILE OVIK. Exits 77 (skipped) without
# fish.
command -v fish >/dev/null 2>&1 || { echo "fish is not installed"; exit 77; }
set -u
fail=0
help=$("$2" --help) || { echo "ovik --help failed"; exit 1; }
# The long names, and "--name=" too for those whose value is optional and
# one of a list ("--color[=when]"; fish offers no "--depth=", which has no
# list); then the letters with them, in the order the check sorts
# candidates.
longs=$(printf '%s\n' "$help" |
	sed -n 's/^  \(--[a-z-]*\)\[=.*/\1\n\1=/p; t; s/^  \(--[a-z-]*\)\(=[^ ]*\)\{0,1\}  .*/\1/p' |
	LC_ALL=C sort | paste -sd ' ')
all=$( (printf '%s\n' "$help" | sed -n 's/^  \(-[^-]\) .*/\1/p'; printf '%s\n' $longs) |
	LC_ALL=C sort | paste -sd ' ')
file=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") || exit 1
# In a directory of one file, whose name begins with no '-'.
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" && : >other || exit 1

# check FILE LINE EXPECTED: the candidates, without descriptions, sorted.
check() {
	got=$(fish --no-config -c "source '$1'; complete -C '$2'" | cut -f1 | LC_ALL=C sort | paste -sd ' ')
	if [ "$got" != "$3" ]; then
		echo "completing [$2]: got [$got], want [$3]"
		fail=1
	fi
}

colors="--color=always --color=auto --color=force --color=if-tty --color=never --color=no --color=none --color=tty --color=yes"
check "$file" "ovik --col" "--color --color="
check "$file" "ovik --color=" "$colors"
check "$file" "ovik --color=n" "--color=never --color=no --color=none"
check "$file" "ovik --hyperlink=n" "--hyperlink=never --hyperlink=no --hyperlink=none"
check "$file" "ovik --" "$longs"
check "$file" "ovik -" "$all"
# Options go on after options, and after -D's format, attached or not.
check "$file" "ovik -l --j" "--json"
check "$file" "ovik --color=never -R --j" "--json"
check "$file" "ovik -D %F --j" "--json"
check "$file" "ovik -lD %F --j" "--json"
check "$file" "ovik -D%F --j" "--json"
# The number of --depth, in the next word or attached, is no file name,
# and options go on after it.
check "$file" "ovik --depth " ""
check "$file" "ovik --depth o" ""
check "$file" "ovik --depth=" ""
check "$file" "ovik --depth 2 --j" "--json"
check "$file" "ovik --d 2 --j" "--json"
check "$file" "ovik --depth=2 --j" "--json"
check "$file" "ovik --depth 2 o" "other"
# They end at the first operand ("-" too, and a value given apart from
# --color), and at "--".
check "$file" "ovik dir --" ""
check "$file" "ovik -l dir -" ""
check "$file" "ovik -D %F dir --j" ""
check "$file" "ovik -lD%F dir --j" ""
check "$file" "ovik - --j" ""
check "$file" "ovik --color always --j" ""
check "$file" "ovik -- --j" ""
# File names are offered before and after the first operand.
check "$file" "ovik -l o" "other"
check "$file" "ovik dir o" "other"
check "$file" "ovik -- o" "other"
exit $fail
