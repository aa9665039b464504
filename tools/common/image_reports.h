// The engine's image readers report through the compiled error table of a
// game, which a tool does not have: these are the texts the picture tools
// give those reports instead, one line each, naming the file and the reason.
#pragma once
#include <cstdint>
#include <string>

// Installs the texts of the readers' reports.
void UseImageReaderTexts();
// The line a tool prints for a report: its text when it is one of the
// readers' reports, else the bare code (the engine's placeholder text of a
// code with no text says nothing to an author).
std::string ImageReportLine(const char* tool, const char* text, uint32_t code);
