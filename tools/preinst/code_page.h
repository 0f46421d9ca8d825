// PURPOSE: texts in a Windows ANSI code page (what Install.ini and a REGEDIT4 export hold) and
// names compared as Windows compares file names, letter case ignored.
#ifndef PREINST_CODE_PAGE_H
#define PREINST_CODE_PAGE_H

#include <cstdint>
#include <string>

namespace preinst {

// Appends the UTF-8 bytes of a code point.
void AppendUtf8(std::string* out, uint32_t cp);

// Western European Windows; the code page of an Install.ini unless told otherwise.
constexpr unsigned kDefaultCodePage = 1252;

// Reads a code page number given on the command line; false for anything but a code page this
// system can convert from.
bool ParseCodePage(const std::string& text, unsigned* codePage);

// The UTF-8 of `text` in `codePage`. A byte the code page does not assign becomes U+FFFD, except
// in 1252, whose five unassigned bytes stand for themselves (U+0081, ...), as Windows maps them.
std::string CodePageToUtf8(const std::string& text, unsigned codePage);

// True when two UTF-8 names are the same name to Windows: equal once letter case is folded
// (ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters).
bool SameFileName(const std::string& a, const std::string& b);

}  // namespace preinst

#endif
