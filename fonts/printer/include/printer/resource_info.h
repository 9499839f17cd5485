// The name, Registry, Ordering and Supplement of CIDFont and CMap resource files: read line by
// line for the download jobs, and with the PostScript scanner for the font parser natives.
#ifndef TESSMER_PRINTER_RESOURCE_INFO_H
#define TESSMER_PRINTER_RESOURCE_INFO_H

#include "base/file.h"
#include "base/filename.h"
#include "base/string.h"

namespace tessmer {

// Read from the start of the file, by lines beginning "/Registry", "/Ordering", "/Supplement" and
// "/CMapName" (or "/CIDFontName"); true once all four were seen, false at the end of the file.
bool GetCMapInfo(file f, string& registry, string& ordering, string& supplement, string& name);
bool GetCIDInfo(file f, string& registry, string& ordering, string& supplement, string& name);

// Read token by token, stopping once every key was found or at the end (for a CIDFont also at
// "StartData"); true when every key was found. A key followed by the wrong token throws an int:
// 2 no "/" before a name, 1 no name after it, 3 no integer, 4 no string.
bool GetCIDProps(const filename& n, string& name, string& registry, string& ordering,
                 int& supplement, string& notice);
// The copyright is the text of every "%%Copyright:" line, each ended by CR LF.
bool GetCMapProps(const filename& n, string& name, string& registry, string& ordering,
                  int& supplement, string& copyright);

}  // namespace tessmer

#endif
