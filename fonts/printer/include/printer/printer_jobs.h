// The printer jobs: PostScript texts written to a printer connection, some followed by font data
// and some answered by the printer. No job sends the end-of-job epilogue; a job ends when the
// caller closes or reopens the connection.
#ifndef TESSMER_PRINTER_PRINTER_JOBS_H
#define TESSMER_PRINTER_PRINTER_JOBS_H

#include "base/file.h"
#include "base/string.h"
#include "stream/data_stream.h"

namespace tessmer {

// Told the percentage done; null for none. Jobs report 0 before they send anything and 100 when
// they are done, unless a job says otherwise.
using ProgressCallback = void (*)(int percent);

// Names and texts from outside (font names, file paths, a printer's own reply) are quoted so that
// they cannot end the string or name they are placed in; the password is sent as written, being
// the user's own PostScript token.

// The property query program, then its reply up to "###" (progress 0, 10 once sent, 100).
string GetProperties(RWDataStream* printer, ProgressCallback progress);
// Every byte of a reply up to and including three '#' in a row, or up to its end.
string ReadUpToThreeHashes(RWDataStream* printer);

// Leaves the server loop with the password and restarts the interpreter.
void Reset(WODataStream* printer, const string& password, ProgressCallback progress);
void InitializeDisk(WODataStream* printer, const string& password, ProgressCallback progress);

// A Type 1 font, as text or in binary segments, made a permanent resident of printer memory.
void RAMDownloadT1(WODataStream* printer, RODataStream* font, const string& password,
                   ProgressCallback progress);
// A Type 1 font written to the printer file "fonts/<FontName>"; the connection is reopened to end
// the file. Nothing is sent for a font whose name cannot be found.
void DiskDownloadT1(WODataStream* printer, file& font, const string& password,
                    ProgressCallback progress);

// A CIDFont as the printer file "Resource/CIDFont/<name>", after the CMaps of the search path
// that the printer lacks when includeCMaps is set (progress 0, 20, in steps of about 8, 100).
void DownloadCID(RWDataStream* printer, file& cidfont, const string& password, bool includeCMaps,
                 const string& cmapPath, ProgressCallback progress, bool verbose);
// A CMap as the printer file "Resource/CMap/<name>".
void DownloadCMap(RWDataStream* printer, file& cmap, const string& password,
                  ProgressCallback progress);
// Every CMap of the colon-separated search path that the printer does not list.
void SendAllCMaps(RWDataStream* printer, const string& password, const string& cmapPath,
                  bool verbose);
void SendCMap(RWDataStream* printer, const string& password, file& cmap, const string& name);

// Deletes a printer file; a missing file is ignored by the printer.
void DeleteFile(WODataStream* printer, const string& path, ProgressCallback progress);
void DiskDelete(WODataStream* printer, const string& name, ProgressCallback progress);
void CIDDelete(WODataStream* printer, const string& name, ProgressCallback progress);
void CMapDelete(WODataStream* printer, const string& name, ProgressCallback progress);
void UndefineFont(WODataStream* printer, const string& fontName, const string& password,
                  ProgressCallback progress);
void UndefineResource(WODataStream* printer, const string& key, const string& password,
                      const string& category, ProgressCallback progress);

// Pages listing every font of the printer, each line set in the font itself.
void PrintFontList(WODataStream* printer, const string& title, int width, int height,
                   ProgressCallback progress);
// One page showing codes 32 to 255 of the font with their codes above them.
void PrintFontSampleSB(WODataStream* printer, const string& fontName, bool hexadecimal, int width,
                       int height, ProgressCallback progress);

}  // namespace tessmer

#endif
