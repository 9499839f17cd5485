// PLACEHOLDER for the table-driven engine (TEncodingConverter's table members): lets the core link
// until the engine lands. Whoever adds the engine deletes this file and its line in
// conversion/CMakeLists.txt and defines these members for real (plus uTable/uShiftTable, uMapCode,
// uScan, uGenerate, ...).
#include "t_encoding_converter.h"

long TEncodingConverter::LoadUCS2TableSet(unsigned short, uTableSet*, char) {
    return kNlsTableMissing;
}

const uTable* TEncodingConverter::LoadFromUCS2Table(unsigned short) {
    return nullptr;
}

const uTable* TEncodingConverter::LoadToUCS2Table(unsigned short) {
    return nullptr;
}

void TEncodingConverter::UnloadUCS2TableSet(uTableSet*, char) {}

long TEncodingConverter::ConvertToUnicode(unsigned char*, unsigned* written, unsigned,
                                          const unsigned char*, unsigned, unsigned* used) {
    if (written != nullptr) *written = 0;
    if (used != nullptr) *used = 0;
    return NLS_PARAM_ERROR;
}

long TEncodingConverter::ConvertFromUnicode(unsigned char*, unsigned* written, unsigned,
                                            const unsigned char*, unsigned, unsigned* used) {
    if (written != nullptr) *written = 0;
    if (used != nullptr) *used = 0;
    return NLS_PARAM_ERROR;
}
