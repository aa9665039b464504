/*
 * Defines the one shared host record, zeroed so windowPoint starts null.
 */
#include "image/image_host.h"

ImageHost g_ImageHost = {};
