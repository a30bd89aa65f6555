# fish completion for ovik
#
# Operands are file names, which fish offers by default. Options are offered
# until the first operand or "--", since ovik stops reading options there.

# True while no operand and no "--" comes before the word being completed.
# The word after a bundle that ends in D (-D, -lD) is -D's format, and the
# word after --depth (or an abbreviation, down to --d) its number; "-"
# alone is an operand; the value of --color and --hyperlink must be
# attached.
function __ovik_options_open
	set -l words (commandline -opc)
	set -e words[1]
	set -l format 0
	for word in $words
		if test $format -eq 1
			set format 0
			continue
		end
		switch $word
			case --
				return 1
			case --d --de --dep --dept --depth
				set format 1
			case '--*'
			case '-?*'
				# The first D takes the rest of the bundle as its format.
				if string match -qr -- '^-[^D]*D$' $word
					set format 1
				end
			case '*'
				return 1
		end
	end
	return 0
end

complete -c ovik -n __ovik_options_open -s @ -d 'Show extended attributes in the long format'
complete -c ovik -n __ovik_options_open -s 1 -d 'One entry per line'
complete -c ovik -n __ovik_options_open -s A -d 'List hidden names, except . and ..'
complete -c ovik -n __ovik_options_open -s B -d 'Non-printable characters as octal escapes'
complete -c ovik -n __ovik_options_open -s C -d 'Columns, down then across'
complete -c ovik -n __ovik_options_open -s D -x -d 'Format times with a strftime format'
complete -c ovik -n __ovik_options_open -s F -d 'Append a type indicator'
complete -c ovik -n __ovik_options_open -s G -d 'Colour by file type on a terminal'
complete -c ovik -n __ovik_options_open -s H -d 'Follow links named on the command line'
complete -c ovik -n __ovik_options_open -s I -d 'No hidden names by default for the superuser'
complete -c ovik -n __ovik_options_open -s L -d 'Follow all symbolic links'
complete -c ovik -n __ovik_options_open -s O -d 'Show file flags in the long format'
complete -c ovik -n __ovik_options_open -s P -d 'Follow no symbolic links'
complete -c ovik -n __ovik_options_open -s R -d 'List subdirectories recursively'
complete -c ovik -n __ovik_options_open -s S -d 'Sort by size, largest first'
complete -c ovik -n __ovik_options_open -s T -d 'Full times in the long format'
complete -c ovik -n __ovik_options_open -s U -d 'Use the birth time'
complete -c ovik -n __ovik_options_open -s W -d 'Show whiteouts (none on Linux)'
complete -c ovik -n __ovik_options_open -s X -d 'Do not cross into other devices'
complete -c ovik -n __ovik_options_open -s a -d 'List all names, . and .. included'
complete -c ovik -n __ovik_options_open -s b -d 'Non-printable characters as C escapes'
complete -c ovik -n __ovik_options_open -s c -d 'Use the status-change time'
complete -c ovik -n __ovik_options_open -s d -d 'List directories themselves'
complete -c ovik -n __ovik_options_open -s e -d 'Show access-control lists in the long format'
complete -c ovik -n __ovik_options_open -s f -d 'Do not sort; list all names'
complete -c ovik -n __ovik_options_open -s g -d 'Long format without the owner'
complete -c ovik -n __ovik_options_open -s h -d 'Human-readable sizes'
complete -c ovik -n __ovik_options_open -s i -d 'Show serial (inode) numbers'
complete -c ovik -n __ovik_options_open -s k -d 'Count blocks in kilobytes'
complete -c ovik -n __ovik_options_open -s l -d 'Long format'
complete -c ovik -n __ovik_options_open -s m -d 'Comma-separated stream'
complete -c ovik -n __ovik_options_open -s n -d 'Numeric owner and group ids'
complete -c ovik -n __ovik_options_open -s o -d 'Long format without the group'
complete -c ovik -n __ovik_options_open -s p -d 'Append / to directories'
complete -c ovik -n __ovik_options_open -s q -d 'Non-printable characters as ?'
complete -c ovik -n __ovik_options_open -s r -d 'Reverse the order'
complete -c ovik -n __ovik_options_open -s s -d 'Show block counts'
complete -c ovik -n __ovik_options_open -s t -d 'Sort by time, newest first'
complete -c ovik -n __ovik_options_open -s u -d 'Use the access time'
complete -c ovik -n __ovik_options_open -s v -d 'Non-printable characters raw'
complete -c ovik -n __ovik_options_open -s w -d 'Names raw'
complete -c ovik -n __ovik_options_open -s x -d 'Columns, across then down'
complete -c ovik -n __ovik_options_open -s y -d 'With -t, equal times by name in the same direction'
complete -c ovik -n __ovik_options_open -s % -d 'Dataless-file handling (no effect on Linux)'
complete -c ovik -n __ovik_options_open -s , -d 'Group sizes with thousands separators'
# The value must be attached (--color=auto): a separate word is an operand.
complete -c ovik -n __ovik_options_open -l color -f -a 'always yes force auto tty if-tty never no none' -d 'Colour names'
complete -c ovik -n __ovik_options_open -l depth -x -d 'With -R or --tree, enter at most N levels'
complete -c ovik -n __ovik_options_open -l group-directories-first -d 'List directories ahead of other entries'
complete -c ovik -n __ovik_options_open -l hyperlink -f -a 'always yes force auto tty if-tty never no none' -d 'Link names to their files'
complete -c ovik -n __ovik_options_open -l json -d 'One JSON object per entry and directory'
complete -c ovik -n __ovik_options_open -l tree -d 'Draw each directory operand as a tree'
complete -c ovik -n __ovik_options_open -l help -d 'Show the options and exit'
complete -c ovik -n __ovik_options_open -l version -d 'Show the version and exit'
