// The function interface's host, port, program, time, memory and name-list helpers, and the thin
// wrappers over the character-set, base64 and password functions.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "setupkit/ascii_text.h"
#include "setupkit/base64.h"
#include "setupkit/inst_util.h"
#include "setupkit/kit_memory.h"
#include "setupkit/local_charset.h"
#include "setupkit/password_hash.h"
#include "setupkit/setup_functions.h"
#include "setupkit/setup_log.h"

namespace {

const char kLogLevel[] = "info";
const char kLogComponent[] = "setup";
// A set of characters and not one two-character separator: a comma or a space alone ends a name,
// so no list item can contain a space.
const char kListSeparators[] = ", ";

// Gives C callers a block of their own that outlives the temporary VqString, or null when the
// string holds no data. The caller releases it with setupFree.
char* copyOf(const VqString& text) {
    return text.data() != nullptr ? vq::duplicate(text.data()) : nullptr;
}

}  // namespace

// ---- Hosts and ports ----

extern "C" char* setupGetHostName(void) {
    return copyOf(InstUtil::guessHostname());
}

extern "C" char* setupGetNetworkDomain(void) {
    return copyOf(InstUtil::guessDomain());
}

extern "C" int setupIsValidNetworkPort(int port) {
    return InstUtil::portAvailable(port) ? 1 : 0;
}

extern "C" int setupGetRandomNetworkPort(void) {
    return InstUtil::guessPort();
}

// ---- Programs, time and platform ----

extern "C" int setupExecProgram(const char* command, const char* dir) {
    if (command == nullptr) {
        setupLogMessage(kLogLevel, kLogComponent, "setupExecProgram called with no program");
        return 0;
    }
    // A missing file is only logged; the program is still handed to InstUtil::execProgram, whose
    // result is returned as it is.
    if (!setupFileExists(command))
        setupLogMessage(kLogLevel, kLogComponent, "setupExecProgram called with invalid program %s",
                        command);
    return InstUtil::execProgram(command, dir);
}

// Writes UTC as fourteen digits and a "Z", so `size` must be at least 16 with the null. Returns
// the length written, 15 on success, or 0 on failure.
extern "C" int setupGetGmtime(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    const std::time_t now = std::time(nullptr);
    struct tm utc;
    if (gmtime_r(&now, &utc) == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    const size_t length = std::strftime(buffer, static_cast<size_t>(size), "%Y%m%d%H%M%SZ", &utc);
    // strftime leaves the buffer's content undefined when the text does not fit, so it is made an
    // empty string.
    if (length == 0) buffer[0] = '\0';
    return static_cast<int>(length);
}

extern "C" int get_gmtime(char* buffer, int size) {
    return setupGetGmtime(buffer, size);
}

extern "C" int setupIsWindowsNT(void) {
    return 0;
}

// ---- Memory ----

extern "C" void* setupMalloc(int size) {
    // Cast to size_t, a negative size would turn into a huge request.
    if (size < 0) return nullptr;
    return vq::allocate(static_cast<size_t>(size));
}

extern "C" char* setupStrdup(const char* text) {
    return vq::duplicate(text);
}

// Releases with std::free, so it fits blocks from the malloc family and not those made by new.
extern "C" void setupFree(void* block) {
    std::free(block);
}

extern "C" void vqSetupFree(void* block) {
    setupFree(block);
}

// ---- Name lists ----

extern "C" int setupFindNameInList(const char* list, const char* name) {
    if (list == nullptr || name == nullptr) return 0;
    const std::string text = list;
    size_t at = 0;
    while ((at = text.find_first_not_of(kListSeparators, at)) != std::string::npos) {
        size_t end = text.find_first_of(kListSeparators, at);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(at, end - at);
        // Without a '/', find gives npos and substr keeps the whole item.
        const std::string bare = item.substr(0, item.find('/'));
        if (vq::asciiCaseEqual(item.c_str(), name) || vq::asciiCaseEqual(bare.c_str(), name))
            return 1;
        // `end` is on a separator or at the end of the text; the next find_first_not_of skips the
        // former and ends the loop on the latter.
        at = end;
    }
    return 0;
}

// Returns a new string for the caller to free, even when nothing was added; `list` itself is left
// alone.
extern "C" char* setupAddNameToList(const char* list, const char* name) {
    if (list == nullptr || *list == '\0') return vq::duplicate(name);
    // The bare form counts as present: "core" is not added to "core/5", but "core/6" is, giving
    // "core/5,core/6".
    if (name == nullptr || setupFindNameInList(list, name)) return vq::duplicate(list);
    return vq::duplicate((std::string(list) + "," + name).c_str());
}

// ---- Wrappers ----

extern "C" char* setupLocalToUtf8(const char* text) {
    return localToUTF8(text);
}

extern "C" char* setupUTF8ToLocal(const char* text) {
    return UTF8ToLocal(text);
}

extern "C" int setupIsAsciiBuffer(const unsigned char* text) {
    return isAsciiBuffer(text);
}

extern "C" int setupBase64_decode(const char* in, unsigned char* out) {
    return base64_decode(in, out);
}

extern "C" int setupBase64_Encode(const unsigned char* in, char* out, int length, int flag) {
    // The encoder takes an unsigned length, where a negative one would become enormous; it is
    // treated as empty input.
    if (length < 0) length = 0;
    return base64_encode(in, out, static_cast<unsigned int>(length), flag);
}

extern "C" char* setupSHA1_pw_enc(const char* password) {
    return sha1_pw_enc(password);
}

// The stored form comes first here and second in sha1_pw_cmp.
extern "C" int setupSHA1_pw_cmp(const char* stored, const char* password) {
    return sha1_pw_cmp(password, stored);
}
