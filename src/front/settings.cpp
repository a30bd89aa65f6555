/*
 * Defines the global settings object at namespace scope, giving it static storage.
 */
#include "front/settings.h"

Settings settings;
