// Texts of nlsconvert on standard error: usage, converter list and library error lines. The texts
// are the program's published interface, including their spelling, so they are kept verbatim.
#include "messages.h"

#include <stdio.h>

#include "nls.h"
#include "nls_results.h"

// A status the library has no name for still gives a full line, with its number standing in for
// the name as well: status 77 with context "X" prints "ERROR: X, Unknown Error Code (77)  (77)".
void reportLibraryError(const char* context, long status) {
    const char* name = NLS_StatusName(status);
    if (name != nullptr) {
        fprintf(stderr, "ERROR: %s, %s  (%ld)\n", context, name, status);
        return;
    }
    // The fixed text takes 21 characters and a 64-bit long at most 20 with its sign, so 42 bytes
    // with the terminator always fit.
    char unknown[48];
    snprintf(unknown, sizeof unknown, "Unknown Error Code (%ld)", status);
    fprintf(stderr, "ERROR: %s, %s  (%ld)\n", context, unknown, status);
}

// Once the enumeration exists, this function owns it, so each return below the first check must
// delete it. The caller gets false only when the list could not be made or counted.
bool printConverterList() {
    EncondingConverterList* list = nullptr;
    long status = NLS_NewEncodingConverterEnumeration(nullptr, nullptr, &list);
    if (status != kNlsOk || list == nullptr) {
        reportLibraryError("getting encoding list", status);
        return false;
    }
    unsigned count = 0;
    status = NLS_CountEncodingConverters(list, &count);
    if (status != kNlsOk) {
        fprintf(stderr, "Fatal error counting encoding list: %ld\n", status);
        NLS_DeleteEncodingConverterEnumeration(list);
        return false;
    }
    // An empty list counts as success, so a bare listing then exits with 0, and the pivot line is
    // not printed either.
    if (count == 0) {
        fprintf(stderr, "No encoding converters are available\n");
        NLS_DeleteEncodingConverterEnumeration(list);
        return true;
    }
    fprintf(stderr, "Available Supported Encodings:\n");
    for (unsigned i = 0; i < count; ++i) {
        char from[64];
        char to[64];
        // An entry that cannot be read is left out without a message and does not change the
        // result.
        if (NLS_GetEncodingConverterListItem(list, i, from, to) == kNlsOk) {
            fprintf(stderr, "%s to %s\n", from, to);
        }
    }
    // The pivot has no converter row of its own but is a valid source and target.
    fprintf(stderr, "ISO-10646-UCS-2\n");
    NLS_DeleteEncodingConverterEnumeration(list);
    return true;
}

void printUsage(const char* program) {
    fprintf(stderr,
            "Usage: %s -s SourceEncoding -t TargetEncoding [-v] [-r] [-d encodingDirectory] "
            "[input_filename -o output_filename]\n",
            program);
    fprintf(stderr, "        -s SourceEncoding          Source Encoding of input stream\n");
    fprintf(stderr, "        -t TargetEncoding          Target Encoding of output stream\n");
    fprintf(stderr,
            "        -d Encodings Directory     Path to the directory which contains the "
            "\"conv\" directory\n");
    fprintf(stderr, "        -v                         Verbose output\n");
    fprintf(stderr, "        -r                         Replace exisiting files\n");
    fprintf(stderr, "        -l                         list supported encodings\n");
    // The result is dropped because the caller picks the exit status. The library must already be
    // initialised here.
    printConverterList();
}
