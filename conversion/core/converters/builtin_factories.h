// The factories of the core's built-in converters and of the UTF-8 detector, exported
// with C linkage. The registry's built-in rows name them; the static build also
// carries these functions in the rows.
#ifndef VQ_CONVERSION_BUILTIN_FACTORIES_H
#define VQ_CONVERSION_BUILTIN_FACTORIES_H

#include <atomic>
#include "t_auto_detector.h"
#include "t_encoding_converter.h"

extern "C" {
TEncodingConverter* NEWLATIN1TOUNICODEENCODINGCONVERTER();
TEncodingConverter* NEWUNICODETOLATIN1ENCODINGCONVERTER();
TEncodingConverter* NEWMACROMANTOUNICODEENCODINGCONVERTER();  // table-driven (x-mac-roman)
TEncodingConverter* NEWUNICODETOMACROMANENCODINGCONVERTER();
TEncodingConverter* NEWUCS4TOUNICODEENCODINGCONVERTER();
TEncodingConverter* NEWUNICODETOUCS4ENCODINGCONVERTER();
TEncodingConverter* NEWEUCSTOUNICODEENCODINGCONVERTER();
TEncodingConverter* NEWUNICODETOEUCSENCODINGCONVERTER();
TEncodingConverter* NEWUTF8TOUNICODEENCODINGCONVERTER();
TEncodingConverter* NEWUNICODETOUTF8ENCODINGCONVERTER();
TEncodingConverter* NEWUTF7TOUNICODEENCODINGCONVERTER();
TEncodingConverter* NEWUNICODETOUTF7ENCODINGCONVERTER();
TEncodingConverter* NEWMODIFIEDUTF7TOUNICODEENCODINGCONVERTER();
TEncodingConverter* NEWUNICODETOMODIFIEDUTF7ENCODINGCONVERTER();
TAutoDetector* NEWUTF8ENCODINGDETECTOR();
}

// Set by every built-in factory before it builds ("the module is referenced"); the x-mac-roman
// converters receive it as their module reference.
// Factories on several threads set it at once, hence atomic.
extern std::atomic<unsigned> gCoreModuleReferenced;

#endif
