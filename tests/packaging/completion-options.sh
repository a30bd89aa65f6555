#!/bin/sh
# The options ovik --help lists (the program's option table) are the ones
# its usage message, the manual's synopsis and option list and each of the
# three completions name, no more and no fewer; every --color value ovik
# accepts is offered by each completion, and each option with a value takes
# one in each; -F's indicators read the same in
# --help and in the manual.
# Usage: completion-options.sh OVIK COMPLETION-DIR MANUAL
# Exits 77 (skipped) without mandoc, once everything else has passed.
set -u
ovik=$1 dir=$2 manual=$3
fail=0 skipped=0

help=$("$ovik" --help) || { echo "ovik --help failed"; exit 1; }
shorts=$(printf '%s\n' "$help" | sed -n 's/^  -\([^-]\)[ ].*/\1/p')
longs=$(printf '%s\n' "$help" | sed -n 's/^  --\([a-z-]*\).*/\1/p')
[ "$(printf '%s\n' "$shorts" | wc -l)" -ge 40 ] || { echo "too few options in --help: $shorts"; exit 1; }
[ -n "$longs" ] || { echo "no long options in --help"; exit 1; }

# What each completion offers, one option per line: "-x" or "--name".
offered() {
	case $1 in
	bash) sed -n '/^_ovik_options="/,/"$/p' "$dir/ovik.bash" | tr -d '"' |
		sed 's/^_ovik_options=//' | tr ' ' '\n' | sed -n 's/=$//; /^-/p' ;;
	fish) sed -n "s/^complete -c ovik \\(-n [^ ]* \\)\\{0,1\\}-s \\(.\\) .*/-\\2/p; s/^complete -c ovik \\(-n [^ ]* \\)\\{0,1\\}-l \\([a-z-]*\\) .*/--\\2/p" "$dir/ovik.fish" ;;
	zsh) sed -n "s/^	'\\((- \\*)\\)\\{0,1\\}\\(-[^[+=]*\\)[+=-]*\\[.*/\\2/p" "$dir/_ovik" ;;
	esac | LC_ALL=C sort -u
}

# The options the usage message names: each letter of the first bracket,
# the option of every other bracket but the operands, and the options of
# the form without brackets (--help | --version).
usage=$(printf '%s\n' "$help" | sed -n '/^  -/q; p')
inusage() {
	printf '%s\n' "$usage" | grep -o '\[[^]]*\]' | while IFS= read -r b; do
		case $b in
		'[--'*) b=${b#?}; b=${b%?}; printf '%s\n' "${b%%=*}" ;;
		'[-'?' '*) b=${b#?}; printf '%s\n' "${b%% *}" ;;
		'[-'*) b=${b#??}; b=${b%?}; printf '%s' "$b" | sed 's/./-&\n/g' ;;
		esac
	done
	printf '%s\n' "$usage" | sed 's/\[[^]]*\]//g' | tr ' ' '\n' | grep '^-'
}

# The options the manual describes: each item of the list in DESCRIPTION.
inmanual() {
	sed -n '/^\.Sh DESCRIPTION/,/^\.S[hs] /p' "$manual" |
		sed -n 's/^\.It Fl \([^ ]*\).*/-\1/p' | sed 's/\\&//g'
}

# compare WHAT LIST: LIST, one option a line, is the options of --help.
compare() {
	got=$(printf '%s\n' "$2" | LC_ALL=C sort -u)
	if [ "$got" != "$want" ]; then
		echo "$1: options differ from ovik --help (< help, > $1):"
		printf '%s\n' "$want" >"${TMPDIR:-/tmp}/ovik-want.$$"
		printf '%s\n' "$got" | diff "${TMPDIR:-/tmp}/ovik-want.$$" - | grep '^[<>]'
		rm -f "${TMPDIR:-/tmp}/ovik-want.$$"
		fail=1
	fi
}

want=$( (printf '%s\n' "$shorts" | sed 's/^/-/'; printf '%s\n' "$longs" | sed 's/^/--/') | LC_ALL=C sort -u)
for shell in bash fish zsh; do
	compare "$shell completion" "$(offered $shell)"
done
compare "the usage message" "$(inusage)"
compare "the manual's option list" "$(inmanual)"

# The synopsis, as mandoc renders it, is the usage message, but for the
# word "usage:" and the spacing.
words() {
	tr -s '[:space:]' ' ' | sed 's/^ //; s/ $//'
}
if command -v mandoc >/dev/null 2>&1; then
	bs=$(printf '\b')
	synopsis=$(mandoc -Tascii "$manual" | sed "s/.$bs//g" |
		sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' | sed '1d; $d' | words)
	shown=$(printf '%s\n' "$usage" | sed '1s/^usage: //' | words)
	if [ "$synopsis" != "$shown" ]; then
		echo "the manual's SYNOPSIS is not the usage message:"
		echo "  manual: $synopsis"
		echo "  usage:  $shown"
		fail=1
	fi
else
	echo "mandoc is not installed: the manual's SYNOPSIS is not compared"
	skipped=1
fi

# -F's indicators: those --help names, and the quoted ones of the manual.
helpf=$(printf '%s\n' "$help" | sed -n 's/^  -F  .*: //p')
manf=$(sed -n '/^\.It Fl F$/,/^\.It /p' "$manual" | sed -n 's/^\.Ql //p' |
	sed 's/\\&//g' | paste -sd ' ')
if [ -z "$helpf" ] || [ "$helpf" != "$manf" ]; then
	echo "-F's indicators: --help [$helpf], the manual [$manf]"
	fail=1
fi

# Each value ovik accepts for --color is offered by all three.
colors="always yes force auto tty if-tty never no none"
for value in $colors; do
	"$ovik" --color="$value" -d / >/dev/null 2>&1 || { echo "ovik refuses --color=$value"; fail=1; }
done
for file in ovik.bash ovik.fish _ovik; do
	for value in $colors; do
		grep -q "[ '\"(]$value[ )'\"]" "$dir/$file" || { echo "$file: --color=$value missing"; fail=1; }
	done
done
# Each long option --help shows with a value ("--color[=when]",
# "--depth=N") takes one in all three: bash offers "--name=", fish wants an
# argument (-r, -x) or lists values (-a), zsh's line for it has "=".
valued=$(printf '%s\n' "$help" | sed -n 's/^  --\([a-z-]*\)\[\{0,1\}=.*/\1/p')
[ -n "$valued" ] || { echo "no long option with a value in --help"; fail=1; }
for name in $valued; do
	grep -Eq -- "(^|[ \"])--$name=([ \"]|\$)" "$dir/ovik.bash" ||
		{ echo "ovik.bash: --$name= not offered"; fail=1; }
	grep -Eq -- "^complete -c ovik .*-l $name .*(-[rx] |-a )" "$dir/ovik.fish" ||
		{ echo "ovik.fish: --$name takes no argument"; fail=1; }
	grep -q -- "^	'--$name=" "$dir/_ovik" ||
		{ echo "_ovik: --$name takes no argument"; fail=1; }
done
[ $fail -eq 0 ] && [ $skipped -eq 1 ] && exit 77
exit $fail
