#!/bin/sh
# Where the install puts each file, with the GNU directories changed, for
# each way of giving the prefix: at configure time (CMAKE_INSTALL_PREFIX)
# and at install time (cmake --install --prefix), with DESTDIR. The zsh
# completion goes where that prefix's zsh looks: vendor-completions under
# /usr (Debian), site-functions elsewhere. It needs a build of its own, so
# .ci/run runs it rather than CTest.
# Usage: install-dirs.sh SOURCE-DIR
set -eu
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build

# configure PREFIX: configures the one build with that prefix; the GNU
# directories stay as the first configuration set them.
configure() {
	if ! out=$(cmake -S "$src" -B "$build" -DOVIK_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$1" \
	    -DCMAKE_INSTALL_BINDIR=games -DCMAKE_INSTALL_MANDIR=share/pkgman \
	    -DCMAKE_INSTALL_DATADIR=share/pkgdata 2>&1); then
		printf '%s\n' "$out"
		exit 1
	fi
	if printf '%s\n' "$out" | grep -A5 'CMake Warning'; then
		echo "install directories: CMake warned"
		exit 1
	fi
}

configure /usr/local
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}" >/dev/null

# Each case: the prefix given at configure time, the one given to
# cmake --install ("-" for none), and the zsh directory expected under the
# prefix that is in force.
fail=0
n=0
while read -r configured given zsh; do
	n=$((n + 1))
	configure "$configured"
	root=$work/root$n
	if [ "$given" = - ]; then
		prefix=$configured
		DESTDIR=$root cmake --install "$build" >/dev/null
	else
		prefix=${given%/}
		DESTDIR=$root cmake --install "$build" --prefix "$given" >/dev/null
	fi
	want=$(printf '%s\n' games/ovik share/pkgman/man1/ovik.1 \
	    share/pkgdata/bash-completion/completions/ovik \
	    share/pkgdata/fish/vendor_completions.d/ovik.fish \
	    "share/pkgdata/zsh/$zsh/_ovik" | sed "s|^|$root$prefix/|" | LC_ALL=C sort)
	got=$(find "$root" -type f | LC_ALL=C sort)
	if [ "$got" != "$want" ]; then
		echo "configured $configured, installed with --prefix $given:"
		echo "  expected:" $want
		echo "  installed:" $got
		fail=1
	fi
done <<'CASES'
/usr/local	/usr	vendor-completions
/usr/local	/opt/ovik	site-functions
/usr	-	vendor-completions
/usr	/usr/local	site-functions
/usr/local	-	site-functions
/opt/ovik	/usr/	vendor-completions
CASES
exit $fail
