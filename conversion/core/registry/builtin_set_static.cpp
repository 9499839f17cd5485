// The built-in rows of the static core: each row carries its factory, so a program that links
// the core statically converts with the built-in set without any registry file.
#include "builtin_factories.h"
#include "encoding_registry.h"

#define VQ_BUILTIN_ROW(source, target, name, function) {source, target, name, function},
const NLS_StaticConverterEntry TEncodingRegistry::fStaticEntryList[] = {
#include "builtin_set.inc"
};
#undef VQ_BUILTIN_ROW
const unsigned TEncodingRegistry::fStaticEntryListLength =
    sizeof(fStaticEntryList) / sizeof(fStaticEntryList[0]);
