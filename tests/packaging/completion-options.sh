#!/bin/sh
# Every option that ovik --help lists, and every --color value ovik accepts,
# is in each of the three completions, and they offer no option ovik lacks.
# Usage: completion-options.sh OVIK COMPLETION-DIR
set -u
ovik=$1 dir=$2
fail=0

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
	fish) sed -n "s/^complete -c ovik -s \\(.\\) .*/-\\1/p; s/^complete -c ovik -l \\([a-z-]*\\) .*/--\\1/p" "$dir/ovik.fish" ;;
	zsh) sed -n "s/^	'\\((- \\*)\\)\\{0,1\\}\\(-[^[+=]*\\)[+=-]*\\[.*/\\2/p" "$dir/_ovik" ;;
	esac | LC_ALL=C sort -u
}

want=$( (printf '%s\n' "$shorts" | sed 's/^/-/'; printf '%s\n' "$longs" | sed 's/^/--/') | LC_ALL=C sort -u)
for shell in bash fish zsh; do
	got=$(offered $shell)
	if [ "$got" != "$want" ]; then
		echo "$shell completion: options differ from ovik --help (< help, > completion):"
		printf '%s\n' "$want" >"${TMPDIR:-/tmp}/ovik-want.$$"
		printf '%s\n' "$got" | diff "${TMPDIR:-/tmp}/ovik-want.$$" - | grep '^[<>]'
		rm -f "${TMPDIR:-/tmp}/ovik-want.$$"
		fail=1
	fi
done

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
exit $fail
