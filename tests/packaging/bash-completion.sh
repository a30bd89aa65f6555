#!/bin/sh
# The bash completion: candidates for the command lines people type, given
# as bash itself splits them ("=" is a word break, so --color=au arrives as
# "--color" "=" "au"). The options offered are those ovik --help lists.
# Usage: bash-completion.sh COMPLETION-FILE OVIK
# Exits 77 (skipped) when bash is missing.
command -v bash >/dev/null 2>&1 || { echo "bash is not installed"; exit 77; }
help=$("$2" --help) || { echo "ovik --help failed"; exit 1; }
# Separated by ";": the letters, then the long names, and "--name=" too for
# those that take a value ("--color[=when]", "--depth=N").
shorts=$(printf '%s\n' "$help" | sed -n 's/^  \(-[^-]\) .*/\1/p' | paste -sd ';')
longs=$(printf '%s\n' "$help" |
	sed -n 's/^  \(--[a-z-]*\)\[\{0,1\}=.*/\1\n\1=/p; t; s/^  \(--[a-z-]*\)  .*/\1/p' | paste -sd ';')
exec bash -c '
set -u
. "$1" || exit 1
dir=$(mktemp -d) || exit 1
trap "rm -rf \"\$dir\"" EXIT
mkdir "$dir/sub dir" && : >"$dir/file one" && : >"$dir/other" || exit 1
cd "$dir" || exit 1
fail=0

# Expected candidates are separated by ";", since file names have spaces.
colors="always;auto;force;if-tty;never;no;none;tty;yes"
shorts=$2 longs=$3

# check "WORD ..." "EXPECTED;...": the last word is the one completed.
check() {
	eval "COMP_WORDS=($1)"
	COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
	COMP_LINE=$1 COMP_POINT=${#1}
	_ovik ovik "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
	got=$(printf "%s\n" ${COMPREPLY[@]+"${COMPREPLY[@]}"} | LC_ALL=C sort | paste -sd ";")
	want=$(printf "%s\n" "$2" | tr ";" "\n" | LC_ALL=C sort | paste -sd ";")
	if [ "$got" != "$want" ]; then
		echo "completing [$1]: got [$got], want [$want]"
		fail=1
	fi
}

check "ovik --col" "--color;--color="
check "ovik --color = \"\"" "$colors"
check "ovik --color =" "$colors"
check "ovik --color = a" "always;auto"
check "ovik --col = n" "never;no;none"
check "ovik --color=n" "--color=never;--color=no;--color=none"
check "ovik --color=" "--color=always;--color=auto;--color=force;--color=if-tty;--color=never;--color=no;--color=none;--color=tty;--color=yes"
check "ovik --c = t" "tty"
check "ovik -" "$shorts;$longs"
check "ovik --" "$longs"
check "ovik --h" "--help;--hyperlink;--hyperlink="
check "ovik --he" "--help"
check "ovik --hyperlink = a" "always;auto"
check "ovik --hyp =" "$colors"
check "ovik --hyperlink=n" "--hyperlink=never;--hyperlink=no;--hyperlink=none"
check "ovik --hyperlink = never -" "$shorts;$longs"
check "ovik -l --v" "--version"
check "ovik -lt -R" "-R"
# Operands are file names, and options end at the first of them.
check "ovik \"\"" "file one;other;sub dir"
check "ovik -l o" "other"
check "ovik -l s" "sub dir"
check "ovik other -" ""
check "ovik -- -" ""
check "ovik --color = always -" "$shorts;$longs"
# The word after -D (alone or ending a bundle) is its format.
check "ovik -D \"\"" ""
check "ovik -lD -" ""
check "ovik -D %F -" "$shorts;$longs"
check "ovik -D%F -" "$shorts;$longs"
check "ovik -lD %F o" "other"
# The number of --depth, in the next word or after "=", is no file name,
# and options go on after it.
check "ovik --dep" "--depth;--depth="
check "ovik --depth \"\"" ""
check "ovik --d \"\"" ""
check "ovik --depth = \"\"" ""
check "ovik --depth=" ""
check "ovik --depth 2 -" "$shorts;$longs"
check "ovik --depth = 2 -" "$shorts;$longs"
check "ovik --depth 2 --tree o" "other"
exit $fail
' sh "$1" "$shorts" "$longs"
