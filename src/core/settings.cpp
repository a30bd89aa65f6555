/*
 * Defines the one global Settings object, whose static storage starts uninitialized fields at
 * zero.
 */
#include "core/settings.h"

Settings settings;
