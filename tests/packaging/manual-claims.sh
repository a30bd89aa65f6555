#!/bin/sh
# What the manual says of exit statuses and of conflicting options holds
# for the binary: each usage error's status is the EXIT STATUS item that
# names it, and every pair of conflicting options where the later one does
# not win is named where the manual gives the rule.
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
CASES
run -D >/dev/null 2>&1
status=$?
case $(printf '%s\n' "$statuses" | sed -n "s/^$status //p") in
*"an option without its argument"*) ;;
*) echo "ovik -D exits $status; the manual's item for $status does not say so"; fail=1 ;;
esac

# The paragraph of the rule that the later of two options wins.
rule=$(sed -n '/later one wins/,/^\.\(Pp\|Bl\)/p' "$manual")
[ -n "$rule" ] || { echo "$manual: no rule for conflicting options"; exit 1; }
names() {
	printf '%s\n' "$rule" | grep -qx "\.Fl ${1#-}[ ,]*" &&
		printf '%s\n' "$rule" | grep -qx "\.Fl ${2#-}[ ,]*"
}
while read -r first later; do
	if [ "$(run "$first" "$later" "$dir")" != "$(run "$later" "$dir")" ] &&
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
PAIRS
exit $fail
