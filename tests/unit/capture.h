// Output capture for the unit tests: what a piece of code writes to a
// descriptor, through the C streams or directly.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

// Runs fn with descriptor fd (1 or 2) on a temporary file; returns what
// reached it.
inline std::string
capturefd(int fd, const std::function<void()> &fn)
{
	FILE *stream = fd == 1 ? stdout : stderr;
	std::string out;
	FILE *tmp = tmpfile();

	if (tmp == nullptr)
		return "<tmpfile failed>";
	fflush(stream);
	int saved = dup(fd);
	dup2(fileno(tmp), fd);
	fn();
	fflush(stream);
	dup2(saved, fd);
	close(saved);
	rewind(tmp);
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), tmp)) > 0)
		out.append(buf, n);
	fclose(tmp);
	return out;
}

inline std::string
capturestdout(const std::function<void()> &fn)
{
	return capturefd(1, fn);
}

inline std::string
capturestderr(const std::function<void()> &fn)
{
	return capturefd(2, fn);
}
