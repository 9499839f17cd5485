// libFuzzer target for the .properties grammar: the input is parsed into a bundle table and
// every value is looked up again. Built in the fuzz tree by vq_add_fuzz_test.
#include <cstddef>
#include <cstdint>

#include "hash_node.h"
#include "hashtable.h"
#include "property_file_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Hashtable table(true, stringDeleter);
    parseProperties(data, size, table);
    Hashtable::Enumeration entries(table);
    Hashkey* key = nullptr;
    void* value = nullptr;
    while (entries.nextElement(key, value)) {
        if (table.get(*key) != value) __builtin_trap();
    }
    return 0;
}
