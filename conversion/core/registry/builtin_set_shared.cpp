// The built-in rows of the shared core: names only. The core's converters are then reached
// through registry-file lines that name the core library, like any plug-in's.
#include "encoding_registry.h"

#define VQ_BUILTIN_ROW(source, target, name, function) {source, target, name, nullptr},
const NLS_StaticConverterEntry TEncodingRegistry::fStaticEntryList[] = {
#include "builtin_set.inc"
};
#undef VQ_BUILTIN_ROW
const unsigned TEncodingRegistry::fStaticEntryListLength =
    sizeof(fStaticEntryList) / sizeof(fStaticEntryList[0]);
