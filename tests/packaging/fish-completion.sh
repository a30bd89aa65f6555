#!/bin/sh
# The fish completion: candidates for --col, --color= and -.
# Usage: fish-completion.sh COMPLETION-FILE. Exits 77 (skipped) without fish.
command -v fish >/dev/null 2>&1 || { echo "fish is not installed"; exit 77; }
set -u
fail=0

# check LINE EXPECTED: the candidates, without descriptions, sorted.
check() {
	got=$(fish --no-config -c "source '$1'; complete -C '$2'" | cut -f1 | LC_ALL=C sort | paste -sd ' ')
	if [ "$got" != "$3" ]; then
		echo "completing [$2]: got [$got], want [$3]"
		fail=1
	fi
}

colors="--color=always --color=auto --color=force --color=if-tty --color=never --color=no --color=none --color=tty --color=yes"
check "$1" "ovik --col" "--color --color="
check "$1" "ovik --color=" "$colors"
check "$1" "ovik --color=n" "--color=never --color=no --color=none"
check "$1" "ovik --hyperlink=n" "--hyperlink=never --hyperlink=no --hyperlink=none"
check "$1" "ovik --" "--color --color= --group-directories-first --help --hyperlink --hyperlink= --json --version"
check "$1" "ovik -" "-% -, --color --color= --group-directories-first --help --hyperlink --hyperlink= --json --version -1 -@ -A -B -C -D -F -G -H -I -L -O -P -R -S -T -U -W -X -a -b -c -d -e -f -g -h -i -k -l -m -n -o -p -q -r -s -t -u -v -w -x -y"
exit $fail
