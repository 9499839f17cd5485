// The language-range form of an Accept-Language tag that the stand-in accepts.
#ifndef VQ_LOCALESPEC_LANGUAGE_RANGE_H
#define VQ_LOCALESPEC_LANGUAGE_RANGE_H

// True for letters, then "-"-joined non-empty subtags of ASCII letters and digits, at most 17
// bytes in all ("*" is not one).
bool isLanguageRange(const char* tag);

#endif
