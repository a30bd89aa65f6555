#include "platform/termcap.h"

#include <dlfcn.h>
#include <termcap.h>

// The build names the library it found (its soname), so that the program
// loads the same one it was compiled against.
#ifndef OVIK_TERMCAP_SONAME
#error "OVIK_TERMCAP_SONAME must name the termcap library's soname"
#endif

// The declarations of termcap.h give the types, so a library whose
// interface differs fails to build rather than to run.
static decltype(&::tgetent) getentfn;
static decltype(&::tgetstr) getstrfn;
static decltype(&::tgoto) gotofn;
static decltype(&::tputs) putsfn;

template <typename Fn>
static bool
resolve(void *library, const char *name, Fn *fn)
{
	*fn = reinterpret_cast<Fn>(dlsym(library, name));
	return *fn != nullptr;
}

bool
termcap_load(void)
{
	static int state; // 0 not tried, 1 loaded, -1 failed
	void *library;

	if (state != 0)
		return state > 0;
	state = -1;
	library = dlopen(OVIK_TERMCAP_SONAME, RTLD_NOW | RTLD_LOCAL);
	if (library == nullptr)
		return false;
	if (!resolve(library, "tgetent", &getentfn) ||
	    !resolve(library, "tgetstr", &getstrfn) ||
	    !resolve(library, "tgoto", &gotofn) ||
	    !resolve(library, "tputs", &putsfn)) {
		dlclose(library);
		return false;
	}
	state = 1;
	return true;
}

int
term_getent(char *entry, const char *name)
{
	return getentfn(entry, name);
}

char *
term_getstr(const char *id, char **area)
{
	return getstrfn(id, area);
}

char *
term_goto(const char *cap, int column, int row)
{
	return gotofn(cap, column, row);
}

int
term_puts(const char *str, int affected, int (*putc)(int))
{
	return putsfn(str, affected, putc);
}
