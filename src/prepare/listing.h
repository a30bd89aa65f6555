// The preparation of one batch for its printer.
#pragma once

#include "core/settings.h"
#include "platform/tree.h"

// Filters, measures and prints one batch: the operands (parent null) or the
// children of parent (first may then be null).
void preparelisting(FTSENT *parent, FTSENT *first);

// Whether a directory's entries may be listed a read of it at a time, as
// they come: unsorted, one a line, and nothing measured over the batch.
bool listedasread(void);

// The nine column minima of OVIK_COLWIDTHS, parsed from text (null: none).
void parsecolwidths(const char *text, ColumnMinima *minima);
