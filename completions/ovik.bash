# bash completion for ovik
#
# Options are offered until the first operand or "--", since ovik stops
# reading options there; after that every word is a file name.

_ovik_colors="always yes force auto tty if-tty never no none"
_ovik_options="-@ -1 -A -B -C -D -F -G -H -I -L -O -P -R -S -T -U -W -X
-a -b -c -d -e -f -g -h -i -k -l -m -n -o -p -q -r -s -t -u -v -w -x -y -% -,
--color --color= --depth --depth= --group-directories-first --hyperlink
--hyperlink= --json --tree --help --version"

# True when $1 is an unambiguous abbreviation of --color or --hyperlink, as
# the option parser accepts it: an option whose value is a "when".
_ovik_iscolor()
{
	[[ ${#1} -ge 3 && --color == "$1"* ]] ||
		[[ ${#1} -ge 4 && --hyperlink == "$1"* ]]
}

# True when $1 is --depth or an abbreviation of it: an option whose number
# comes in the next word or after "=".
_ovik_isdepth()
{
	[[ ${#1} -ge 3 && --depth == "$1"* ]]
}

# True when the word being completed is --depth's number: after it, after
# its "=" (--depth=2 arrives as "--depth" "=" "2"), or attached in one word.
_ovik_atdepth()
{
	local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}

	_ovik_isdepth "$prev" && return
	[[ $prev == = ]] && ((COMP_CWORD >= 3)) &&
		_ovik_isdepth "${COMP_WORDS[COMP_CWORD - 2]}" && return
	[[ $cur == --*=* ]] && _ovik_isdepth "${cur%%=*}"
}

# True when the option bundle $1 ends in -D, so the next word is its format.
_ovik_wantsformat()
{
	local bundle=${1#-}

	[[ $1 == -?* && $1 != --* ]] || return 1
	[[ $bundle == *D ]] || return 1
	# The first D takes the rest of the bundle as its format.
	[[ ${bundle%%D*} == "${bundle%D}" ]]
}

_ovik()
{
	local cur=${COMP_WORDS[COMP_CWORD]} i word options=1

	COMPREPLY=()
	for ((i = 1; i < COMP_CWORD; i++)); do
		word=${COMP_WORDS[i]}
		if [[ $word == -- ]]; then
			options=0
			break
		elif _ovik_wantsformat "$word"; then
			((i++))
		elif _ovik_isdepth "$word"; then
			# Its number is the next word, or the one after "=".
			[[ ${COMP_WORDS[i + 1]-} == = ]] && ((i++))
			((i++))
		elif [[ $word == = ]] || [[ $word != -* ]] || [[ $word == - ]]; then
			# "=" and the word after it belong to --color=
			# or --hyperlink=.
			if [[ $word == = ]] && _ovik_iscolor "${COMP_WORDS[i - 1]}"; then
				((i++))
				continue
			fi
			options=0
			break
		fi
	done

	if ((options)); then
		local prev=${COMP_WORDS[COMP_CWORD - 1]}
		local before=${COMP_WORDS[COMP_CWORD - 2]}
		# With "=" among the word breaks, --color=au arrives as
		# "--color" "=" "au"; without, as one word.
		if [[ $cur == = ]] && _ovik_iscolor "$prev"; then
			mapfile -t COMPREPLY < <(compgen -W "$_ovik_colors")
			return
		elif [[ $prev == = ]] && ((COMP_CWORD >= 3)) && _ovik_iscolor "$before"; then
			mapfile -t COMPREPLY < <(compgen -W "$_ovik_colors" -- "$cur")
			return
		elif [[ $cur == --*=* ]] && _ovik_iscolor "${cur%%=*}"; then
			mapfile -t COMPREPLY < <(compgen -W "$_ovik_colors" -P "${cur%%=*}=" -- "${cur#*=}")
			return
		elif ((COMP_CWORD > 1)) && _ovik_wantsformat "$prev"; then
			# A strftime format: nothing to offer.
			return
		elif _ovik_atdepth; then
			# A number of levels: nothing to offer.
			return
		elif [[ $cur == -* ]]; then
			mapfile -t COMPREPLY < <(compgen -W "$_ovik_options" -- "$cur")
			if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then
				compopt -o nospace 2>/dev/null
			fi
			return
		fi
	fi

	compopt -o filenames 2>/dev/null
	mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _ovik ovik
