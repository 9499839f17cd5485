// nlsconvert: converts a file or standard input between two registered encodings, line by line,
// or lists the converters. Links the core and the three converter sets statically.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <memory>
#include "command_line.h"

#include "line_converter.h"
#include "messages.h"
#include "nls.h"
#include "nls_results.h"
#include "output_file.h"
#ifdef VQ_NLSCONVERT_JPN
#include "vqjpn31.h"
#endif
#ifdef VQ_NLSCONVERT_CCK
#include "vqcck31.h"
#endif
#ifdef VQ_NLSCONVERT_SB
#include "vqsb31.h"
#endif

namespace {

// Registers the linked converter sets in array order. The first status other than kNlsOk ends the
// work and is the one reported; the caller terminates the library in either case.
bool initialize(const CommandLine& line) {
    if (line.verbose) fprintf(stderr, "Initializing the encoding conversion library\n");
    long status = NLS_EncInitialize(nullptr, line.dataDirectory);
    // The closing null ends the loop below and keeps the array valid when no set is compiled in.
    NLS_StaticConverterEntry* sets[] = {
#ifdef VQ_NLSCONVERT_JPN
        _STATICLINK_VQJPN_,
#endif
#ifdef VQ_NLSCONVERT_CCK
        _STATICLINK_VQCCK_,
#endif
#ifdef VQ_NLSCONVERT_SB
        _STATICLINK_VQSB_,
#endif
        nullptr,
    };
    // Status is tested before each entry, so nothing is registered after a failed initialisation.
    for (size_t i = 0; status == kNlsOk && sets[i] != nullptr; ++i) {
        status = NLS_RegisterStaticLibrary(sets[i]);
    }
    if (status == kNlsOk) return true;
    reportLibraryError("Encoding Conversion Initialization", status);
    return false;
}

// UCS-2 and UCS-4 text holds line-feed bytes inside other characters, so it cannot be split at
// them; those forms are converted through the library interface instead.
bool readableByLines(const char* source) {
    // The comparison is exact, so the caller must pass the normalised name, not the text from the
    // command line.
    if (strcmp(source, "ISO-10646-UCS-2") != 0 && strcmp(source, "ISO-10646-UCS-4") != 0) {
        return true;
    }
    fprintf(stderr, "ERROR: %s input cannot be read line by line; use another source encoding\n",
            source);
    return false;
}

// stat follows links, so a link whose target is missing counts as absent, as does a name that
// cannot be examined for some other reason.
bool fileExists(const char* name) {
    struct stat info;
    return stat(name, &info) == 0;
}

bool convertFiles(const CommandLine& line, EncodingConverter* converter, const char* from,
                  const char* to) {
    // Refusing comes before anything is opened, so the existing file stays untouched.
    if (line.outputName != nullptr && !line.replace && fileExists(line.outputName)) {
        fprintf(stderr, "File \"%s\" exists, use -r to replace it\n", line.outputName);
        return false;
    }
    FILE* in = stdin;
    if (line.inputName != nullptr) {
        in = fopen(line.inputName, "rb");
        // Input is opened before the output, so a missing input leaves no temporary file behind.
        if (in == nullptr) {
            fprintf(stderr, "File to open\"%s\"\n", line.inputName);
            return false;
        }
    }
    std::unique_ptr<OutputFile> file;
    FILE* out = stdout;
    if (line.outputName != nullptr) {
        file.reset(new OutputFile(line.outputName));
        if (!file->open()) {
            if (in != stdin) fclose(in);
            return false;
        }
        out = file->stream();
    }
    bool writeFailed = false;
    bool converted = convertLines(converter, from, to, in, out, &writeFailed);
    if (in != stdin) fclose(in);
    // A full disk may show at any write, or only when the last buffer goes out: the text must not
    // be taken as written unless every step succeeded.
    bool written = !writeFailed;
    if (file != nullptr) {
        // close must stand first in this test: after a failed write it still has to run, and keep
        // is then false, which removes the temporary file.
        written = file->close(converted && written) && written;
    } else {
        // Flushing comes first so that ferror also sees an error raised by the last buffer.
        written = fflush(out) == 0 && !ferror(out) && written;
    }
    // When the conversion itself failed, convertLines has already printed the reason, and
    // discarding the output also makes written false; a second message would blame the file
    // wrongly.
    if (!written && (converted || writeFailed)) {
        fprintf(stderr, "ERROR: Failed to write file \"%s\"\n",
                line.outputName != nullptr ? line.outputName : "standard output");
    }
    return converted && written;
}

// Steps after initialisation; the library is terminated by the caller whatever happens here.
int run(const CommandLine& line, const char* program, int argc) {
    // Tested before the missing encodings below, which would otherwise turn this exit status from
    // 1 into 2.
    if (argc < 2) {
        printUsage(program);
        return kExitNoArguments;
    }
    if (line.list) return printConverterList() ? kExitSuccess : kExitFailure;
    if (line.source == nullptr || line.target == nullptr) {
        printUsage(program);
        return kExitFailure;
    }
    const char* from = NLS_GetNormalizedEncodingName(line.source);
    const char* to = NLS_GetNormalizedEncodingName(line.target);
    // Checked before the converter is created, so this return has nothing to delete.
    if (!readableByLines(from)) return kExitFailure;
    if (line.verbose) {
        fprintf(stderr, "Creating Encoding converter for %s to %s\n", from, to);
        printConverterList();
    }
    EncodingConverter* converter = nullptr;
    long status = NLS_NewEncodingConverter(from, to, &converter);
    if (status != kNlsOk || converter == nullptr) {
        // Long encoding names are cut to fit the 200 bytes; only the message is shortened.
        char context[200];
        snprintf(context, sizeof context, "Creating Encoding Converter %s to %s", from, to);
        reportLibraryError(context, status);
        return kExitFailure;
    }
    bool converted = convertFiles(line, converter, from, to);
    if (line.verbose) fprintf(stderr, "Deleting Encoding converter for %s to %s\n", from, to);
    // Deleted whether or not the files converted, and a failure here gives exit status 2 even
    // after a good conversion.
    status = NLS_DeleteEncodingConverter(converter);
    if (status != kNlsOk) {
        reportLibraryError("Deleting Encoding Converter", status);
        return kExitFailure;
    }
    return converted ? kExitSuccess : kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line = scanCommandLine(argc, argv);
    if (!initialize(line)) {
        // The result is ignored because the initialisation error has already been printed and the
        // exit status is a failure anyway.
        NLS_EncTerminate();
        return kExitFailure;
    }
    int exitStatus = run(line, argv[0], argc);
    if (line.verbose) fprintf(stderr, "Terminating the encoding conversion library\n");
    long status = NLS_EncTerminate();
    if (status != kNlsOk) {
        reportLibraryError("Encoding Conversion Termination", status);
        // Only a success is turned into a failure, so the 1 for a start without arguments is kept.
        if (exitStatus == kExitSuccess) exitStatus = kExitFailure;
    }
    return exitStatus;
}
