// The clear-text header of a Type 1 font (PFA text or PFB segments), read up to "eexec" with a
// small byte reader of its own, and the six names of its font dictionary.
#ifndef TESSMER_JNI_TYPE1_HEADER_H
#define TESSMER_JNI_TYPE1_HEADER_H

namespace tessmer {

// Six owned texts, each null when its key was not found.
struct t1FontInfo {
    char* FontName = nullptr;
    char* FullName = nullptr;
    char* FamilyName = nullptr;
    char* FontType = nullptr;
    char* Notice = nullptr;
    char* UniqueID = nullptr;
};

// The reading state of one file.
struct sDataRecord {
    static constexpr int kBufferSize = 4096;
    int fd = -1;
    unsigned char* buffer = nullptr;
    int count = 0;
    int position = 0;
    signed char current = 0;
    bool end = false;
    int lastKind = 0;
    int kindBefore = 0;
};

// Token kinds.
enum : int { kTokenEnd = -1, kTokenSlash = 1, kTokenWord = 2 };

int OpenFont(const char* path, sDataRecord* r);
void CloseFont(sDataRecord* r);
int NextChar(sDataRecord* r);
int SkipSpaces(sDataRecord* r);
// The next token into text (at most size - 1 bytes, the rest consumed) and its kind.
int NextToken(sDataRecord* r, char* text, int size);

// A new record (deallocateType1FontInfo), or null when the file cannot be opened or read.
t1FontInfo* getType1FontInfo(const char* path);
void deallocateType1FontInfo(t1FontInfo* info);

}  // namespace tessmer

#endif
