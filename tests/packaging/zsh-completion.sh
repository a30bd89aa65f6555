#!/bin/sh
# The zsh completion: it loads through compinit and defines _ovik, and in
# an interactive zsh (on a pseudo-terminal of the zpty module) Tab offers
# the candidates for --col, --color= and -, the options being those ovik
# --help lists, and no file name for the number of --depth.
# Usage: zsh-completion.sh COMPLETION-DIR OVIK. Exits 77 (skipped) without
# zsh.
command -v zsh >/dev/null 2>&1 || { echo "zsh is not installed"; exit 77; }
help=$("$2" --help) || { echo "ovik --help failed"; exit 1; }
options=$(printf '%s\n' "$help" | sed -n 's/^  \(-[^-]\) .*/\1/p; s/^  \(--[a-z-]*\).*/\1/p')
exec zsh -f -c '
# Absolute, since the shell below works in a directory of its own.
dir=${1:A}
shift
wanted=("$@")
fail=0
home=$(mktemp -d) || exit 1
trap "rm -rf $home" EXIT
# The shell works in a directory of one file, so that Tab would insert it.
mkdir $home/work && : >$home/work/other || exit 1

fpath=($dir $fpath)
autoload -Uz compinit && compinit -u -d $home/zcompdump || exit 1
if [[ $_comps[ovik] != _ovik ]] || ! autoload +X _ovik 2>/dev/null; then
	print "compinit did not bind ovik to _ovik"
	exit 1
fi

zmodload zsh/zpty || exit 1
# A fresh shell on a wide terminal, listing every candidate without asking.
zpty z "HOME=$home TERM=dumb COLUMNS=400 LINES=200 zsh -f -i"
zpty -w z "cd $home/work; PS1=\"> \"; fpath=($dir \$fpath); autoload -Uz compinit; compinit -u -d $home/zcompdump; LISTMAX=0; unsetopt zle_bracketed_paste; print RE\"ADY\""
zpty -r -m z junk "*READY*" || exit 1

# check LINE WORD...: Tab after LINE shows or inserts every WORD.
check() {
	local line=$1 out chunk word
	shift
	zpty -w -n z "$line"$'\''\t'\''
	# Read until every word has come, or for at most ten seconds.
	out=""
	local -i tries=0 missing=1
	while (( missing && tries++ < 100 )); do
		while zpty -r -t z chunk; do out+=$chunk; done
		missing=0
		for word in "$@"; do
			[[ $out == *"$word"* ]] || missing=1
		done
		(( missing )) && sleep 0.1
	done
	for word in "$@"; do
		if [[ $out != *"$word"* ]]; then
			print -r -- "completing [$line]: [$word] not offered in: ${(q+)out}"
			fail=1
		fi
	done
	zpty -w -n z $'\''\x15'\''
	sleep 0.2
	while zpty -r -t z chunk; do :; done
}

# refuse LINE WORD: Tab after LINE shows no WORD within two seconds.
refuse() {
	local line=$1 word=$2 out chunk
	zpty -w -n z "$line"$'\''\t'\''
	out=""
	local -i tries=0
	while (( tries++ < 20 )); do
		while zpty -r -t z chunk; do out+=$chunk; done
		sleep 0.1
	done
	if [[ $out == *"$word"* ]]; then
		print -r -- "completing [$line]: [$word] offered in: ${(q+)out}"
		fail=1
	fi
	zpty -w -n z $'\''\x15'\''
	sleep 0.2
	while zpty -r -t z chunk; do :; done
}

check "ovik --col" "ovik --color"
check "ovik --color=" always yes force auto tty if-tty never no none
check "ovik --hyperlink=" always yes force auto tty if-tty never no none
check "ovik -" $wanted
# Options go on after the number of --depth, which is no file name.
check "ovik o" "ovik other"
check "ovik --depth 2 -" $wanted
check "ovik --depth=2 -" $wanted
refuse "ovik --depth " other
refuse "ovik --depth=" other
zpty -d z
exit $fail
' zsh "$1" $options
