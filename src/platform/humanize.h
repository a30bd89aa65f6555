// Human-readable byte counts.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int HN_DECIMAL = 0x01;   // one decimal place below 10 of a unit
constexpr int HN_NOSPACE = 0x02;   // no space before the unit letter
constexpr int HN_B = 0x04;	   // "B" for unscaled counts
constexpr int HN_DIVISOR_1000 = 0x08;
constexpr int HN_AUTOSCALE = 0x20; // scale argument: pick the unit
constexpr int HN_GETSCALE = 0x10;

// Writes number, scaled to fit len - 1 characters, and suffix into buf;
// units of 1024 unless HN_DIVISOR_1000, letters K M G T P E either way,
// rounded to nearest. scale is HN_AUTOSCALE or a fixed scale 0 to 6. Returns
// the length written, or -1 (and "" in buf) when it cannot fit; with
// HN_GETSCALE, the scale it would choose, writing nothing.
int humanize_number(char *buf, size_t len, int64_t number, const char *suffix,
		    int scale, int flags);
