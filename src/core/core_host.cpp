/*
 * Defines the one host record with every entry null at start.
 */
#include "core/core_host.h"

CoreHost g_CoreHost = {};
