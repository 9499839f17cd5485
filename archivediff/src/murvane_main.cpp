// murvane: answers the whole-system archive tools about filter lists, package contents, mounts
// and file-system states. The catalogue is selected first, so that every text can be translated.
#include <new>

#include "commands.h"
#include "messages.h"

int main(int argc, char** argv) {
    initCatalogue();
    try {
        return dispatch(argc, argv);
    } catch (const std::bad_alloc&) {
        // Strings and vectors fail this way; the x* functions report the same text themselves.
        error_exit(tr(msg::kOutOfMemory));
    }
}
