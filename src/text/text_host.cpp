/*
 * Defines the one text host record, zero-filled so drawGlyph starts null.
 */
#include "text/text_host.h"

TextHost g_TextHost = {};
