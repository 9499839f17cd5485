// The static core has no installation of its own to find at run time: a program that links it may
// lie anywhere, so the data directory comes from the caller, the variable or the current
// directory.
#include "encoding_converter.h"

const char* EncodingConverter::installedDataDirectory() {
    return nullptr;
}
