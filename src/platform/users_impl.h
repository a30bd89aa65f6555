// Private to the platform layer and its unit tests.
#pragma once

#include <cstddef>

// Forgets every cached user and group and starts the lookup buffer at size
// bytes, so that a lookup meets a buffer too small for its record.
void usersreset(size_t size);
