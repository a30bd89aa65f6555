#!/bin/sh
# What the manual says of exit statuses, of conflicting options and in its
# examples holds for the binary: each usage error's status is the EXIT
# STATUS item that names it, every pair of conflicting options where the
# later one does not win is named where the manual gives the rule, and each
# example runs and is called a tree exactly when it draws one.
# Usage: manual-claims.sh OVIK MANUAL
set -u
ovik=$1 manual=$2
fail=0
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
: >"$dir/a" && : >"$dir/b" && : >"$dir/$(printf 't\tx')" || exit 1

run() {
	env -i LC_ALL=C TZ=UTC COLUMNS=80 "$ovik" "$@"
}

# The EXIT STATUS items, one line each: "N text", the macros' names gone.
statuses=$(sed -n '/^\.Sh EXIT STATUS/,/^\.Sh /p' "$manual" |
	sed '1d; $d; /^\.Bl/d; /^\.El/d; s/^\.Fl \([^ ]*\).*/-\1/; s/^\.It \([0-9]*\)$/@\1 /' |
	tr '\n' ' ' | tr '@' '\n' | sed -n 's/^\([0-9][0-9]*\) /\1 /p')
[ -n "$statuses" ] || { echo "$manual: no EXIT STATUS items"; exit 1; }

# Arguments, then the words of the manual that name that case.
while IFS='|' read -r args words; do
	# shellcheck disable=SC2086
	run $args "$dir" >/dev/null 2>&1
	status=$?
	item=$(printf '%s\n' "$statuses" | sed -n "s/^$status //p")
	case $item in
	*"$words"*) ;;
	*)
		echo "ovik $args exits $status; the manual's item for $status does not say \"$words\": $item"
		fail=1
		;;
	esac
done <<'CASES'
-j|an unknown option
--no-such-option|an unknown option
--json=x|an argument given to an option that takes none
--color=bad|--color
--color=|an empty one
--hyperlink=bad|--hyperlink
--depth=x|--depth value that is not a whole number
--depth=-1|--depth value that is not a whole number
--tree --json|--tree given with --json
--json --tree|--tree given with --json
CASES
for option in -D --depth; do
	run $option >/dev/null 2>&1
	status=$?
	case $(printf '%s\n' "$statuses" | sed -n "s/^$status //p") in
	*"an option without its argument"*) ;;
	*) echo "ovik $option exits $status; the manual's item for $status does not say so"; fail=1 ;;
	esac
done

# The paragraph of the rule that the later of two options wins.
rule=$(sed -n '/later one wins/,/^\.\(Pp\|Bl\)/p' "$manual")
[ -n "$rule" ] || { echo "$manual: no rule for conflicting options"; exit 1; }
names() {
	printf '%s\n' "$rule" | grep -qx "\.Fl ${1#-}[ ,]*" &&
		printf '%s\n' "$rule" | grep -qx "\.Fl ${2#-}[ ,]*"
}
while read -r first later; do
	if [ "$(run "$first" "$later" "$dir" 2>&1)" != "$(run "$later" "$dir" 2>&1)" ] &&
	    ! names "$first" "$later"; then
		echo "$first then $later: $first stays in force, and the rule does not say so"
		fail=1
	fi
done <<'PAIRS'
-m -1
-m -l
-m -C
-m -x
-1 -m
-l -m
-C -m
-b -v
-b -w
-b -q
-B -v
-B -w
-B -q
-q -b
-v -B
--tree -1
--tree -C
--tree -m
--tree -x
-d --tree
--json --tree
PAIRS

# The examples: each .Dl line's options (up to its first operand, -D's
# format included) list the test's directory with status 0, and the text
# before a group of them calls it a tree exactly when one of them draws a
# tree's branches.
set -f
desc='' drew=0 ingroup=0
group() {
	called=0
	printf '%s\n' "$desc" | grep -Eq '(^|[^-[:alnum:]])[Tt]ree([^[:alnum:]]|$)' && called=1
	if [ $called -ne $drew ]; then
		if [ $drew -eq 1 ]; then
			echo "EXAMPLES: an example draws a tree, and its text does not say so:$desc"
		else
			echo "EXAMPLES: the text calls an example a tree, and none draws one:$desc"
		fi
		fail=1
	fi
	desc='' drew=0 ingroup=0
}
nl='
'
while IFS= read -r line; do
	case $line in
	'.Dl $ ovik'*)
		words=$(printf '%s\n' "${line#.Dl \$ ovik}" | xargs printf '%s\n') || {
			echo "EXAMPLES: cannot split: $line"
			fail=1
			continue
		}
		set --
		format=0
		IFS=$nl
		for w in $words; do
			if [ $format -eq 1 ]; then
				set -- "$@" "$w"
				format=0
				continue
			fi
			case $w in
			--) break ;;
			--*) set -- "$@" "$w" ;;
			-*D) set -- "$@" "$w"; format=1 ;;
			-?*) set -- "$@" "$w" ;;
			*) break ;;
			esac
		done
		unset IFS
		out=$(run "$@" "$dir" 2>&1)
		status=$?
		if [ $status -ne 0 ]; then
			echo "EXAMPLES: ovik $* DIR exits $status: $out"
			fail=1
		fi
		case $out in
		*'|-- '* | *'`-- '*) drew=1 ;;
		esac
		ingroup=1
		;;
	*)
		[ $ingroup -eq 1 ] && group
		desc="$desc $line"
		;;
	esac
done <<EXAMPLES
$(sed -n '/^\.Sh EXAMPLES/,/^\.Sh /p' "$manual" | sed '1d; $d')
EXAMPLES
[ $ingroup -eq 1 ] && group
exit $fail
