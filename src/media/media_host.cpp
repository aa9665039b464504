/*
 * Defines the one host record, zeroed so that its entry starts null.
 */
#include "media/media_host.h"

MediaHost g_MediaHost = {};
