// Helpers of the fuzz targets: the input as text, what the printers write
// and what the diagnostics say, gathered in memory, and a failure that
// libFuzzer records as a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "output/out.h"

// Stops the run with a message: abort() is a crash to libFuzzer, which then
// writes the input that caused it.
#define FUZZ_CHECK(cond, ...)                                                  \
	do {                                                                   \
		if (!(cond)) {                                                 \
			fprintf(fuzzlog(), "check failed: %s: ", #cond);       \
			fprintf(fuzzlog(), __VA_ARGS__);                       \
			fputc('\n', fuzzlog());                                \
			abort();                                               \
		}                                                              \
	} while (0)

// Standard error as it was at start-up, for the fuzzer's own messages while
// the code under test writes its warnings elsewhere.
inline FILE *
fuzzlog(void)
{
	static FILE *log = stderr;
	return log;
}

// The input up to its first NUL, as ovik gets text from the environment or
// the command line.
inline std::string
fuzztext(const uint8_t *data, size_t size)
{
	const char *s = reinterpret_cast<const char *>(data);
	return std::string(s, strnlen(s, size));
}

// Takes the next n bytes of the input as a little-endian number (zeros when
// the input is used up).
inline uint64_t
fuzztake(const uint8_t **data, size_t *size, size_t n)
{
	uint64_t v = 0;

	for (size_t i = 0; i < n; i++) {
		if (*size > 0) {
			v |= uint64_t(**data) << (8 * i);
			(*data)++;
			(*size)--;
		}
	}
	return v;
}

// What fn writes through the printers' output. Nothing reaches standard
// output as long as it stays below the gathering buffer's size.
template <class F>
std::string
printed(F fn)
{
	outbuf.len = 0;
	outstart();
	fn();
	FUZZ_CHECK(outbuf.depth == 1,
		   "the code under test left a printer open");
	std::string text(outbuf.bytes, outbuf.len);
	outbuf.len = 0;
	outstop();
	return text;
}

// What fn writes to *stream (stdout or stderr) through stdio, gathered in
// memory.
template <class F>
std::string
captured(FILE **stream, F fn)
{
	char *text = nullptr;
	size_t len = 0;
	FILE *memory = open_memstream(&text, &len);

	FUZZ_CHECK(memory != nullptr, "open_memstream failed");
	(void)fuzzlog();
	FILE *saved = *stream;
	*stream = memory;
	fn();
	*stream = saved;
	fclose(memory);
	std::string all(text, len);
	free(text);
	return all;
}

// What fn writes to stderr (warnx, fprintf).
template <class F>
std::string
warned(F fn)
{
	return captured(&stderr, fn);
}

// What fn writes to stdout through stdio, not the printers' buffer.
template <class F>
std::string
stdoutof(F fn)
{
	return captured(&stdout, fn);
}

// A warning as warnx writes it.
inline std::string
warning(const std::string &message)
{
	return std::string(program_invocation_short_name) + ": " + message +
	       "\n";
}
