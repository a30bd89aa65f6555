// Where a large zero-filled buffer is kept. A short run writes a few small
// variables, and each page it writes first costs a fault: the small ones
// share the fewest pages when no large buffer lies between them. GCC on
// x86-64 has a section for large data that the linker places after .bss;
// elsewhere the buffers stay in .bss, as correct, a little slower to start.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define LARGEBUFFER __attribute__((section(".lbss")))
#else
#define LARGEBUFFER
#endif
