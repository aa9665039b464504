// The listing of pack entries by name prefix (the system function that
// fills the dropped-file list from the packs): every pack of the set read
// in order, each name once.
#pragma once
#include <string>
#include <vector>

// Adds to names every entry whose first nine bytes equal prefix's first
// nine (ASCII case ignored; a shorter prefix matches only that exact name)
// and that is not listed yet (case ignored), up to limit names (*full is then
// set). 0, or -1 after reporting 901040 for a pack that cannot be opened.
// A damaged directory ends the listing of that pack.
int ListPackEntries(const char* prefix, size_t limit, std::vector<std::string>* names, bool* full);
