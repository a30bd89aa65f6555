/* One name per line, and names in columns down the screen. */
#define _GNU_SOURCE
#include "floor.h"

static void
putcell(const struct fent *e)
{
	int started = run.color && startcolor(e->mode);

	outbytes(e->name, e->namelen);
	if (started)
		endcolor();
}

/* A cell of the columns, whose width places the next one. */
static int
printcell(const struct fent *e)
{
	putcell(e);
	return namecols(e->name, e->namelen);
}

void
printsingle(const struct batch *b)
{
	for (size_t i = 0; i < b->count; i++) {
		putcell(b->ents[i]);
		outchar('\n');
	}
}

void
printcolumns(const struct batch *b)
{
	/* Colour pads with spaces; otherwise tabs to stops of eight. */
	int step = run.color ? 1 : 8;
	int mask = run.color ? ~0 : ~7;
	char fill = run.color ? ' ' : '\t';
	size_t width = 0, ncols, nrows, n = b->count;
	int cellwidth;

	for (size_t i = 0; i < n; i++)
		if (b->ents[i]->namelen > width)
			width = b->ents[i]->namelen;
	cellwidth = ((int)width + step) & mask;
	if (run.screen_width < 2 * cellwidth) {
		printsingle(b);
		return;
	}
	ncols = (size_t)(run.screen_width / cellwidth);
	nrows = n / ncols + (n % ncols != 0);
	for (size_t r = 0; r < nrows; r++) {
		size_t base = r, cells = 0;
		int pos = 0, colend = cellwidth;

		while (cells < ncols) {
			int cw = printcell(b->ents[base]);

			base += nrows;
			if (base >= n)
				break;
			pos += cw;
			cells++;
			for (int next; (next = (pos + step) & mask) <= colend;
			     pos = next)
				outchar(fill);
			colend += cellwidth;
		}
		outchar('\n');
	}
}
