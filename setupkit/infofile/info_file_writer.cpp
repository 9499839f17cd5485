// Writes an info tree as a sectioned name/value file in format 0, 1 or 2, a file replaced whole.
// A line end inside a stored text is written as a blank: one entry must stay one line, or the
// file would read back as different entries.
#include <cstdio>

#include "setupkit/info_tree.h"
#include "setupkit/whole_file.h"

namespace {

void putText(FILE* out, const char* text) {
    for (; *text != '\0'; ++text) putc(*text == '\n' || *text == '\r' ? ' ' : *text, out);
}

const char* valueSeparator(int format) {
    return format == 1 ? "=   " : format == 2 ? ":   " : "   ";
}

const char* listSeparator(int format) {
    return format == 1 ? "=   " : ":   ";
}

const char* booleanSeparator(int format) {
    return format == 1 ? "=   " : format == 2 ? ":   " : "?   ";
}

void putLine(FILE* out, const char* name, const char* separator, const char* value) {
    putText(out, name);
    fputs(separator, out);
    putText(out, value);
    putc('\n', out);
}

}  // namespace

extern "C" void ADM_pi_writeTree(const ADM_piTree* tree, FILE* out, int format) {
    if (tree == nullptr || out == nullptr) return;
    if (tree->header != nullptr) {
        putc('[', out);
        putText(out, tree->header);
        fputs("]\n", out);
    }
    for (int i = 0; i < tree->valueCount; ++i)
        putLine(out, tree->valueNames[i], valueSeparator(format), tree->values[i]);
    for (int i = 0; i < tree->listCount; ++i) {
        const ADM_piList& list = tree->lists[i];
        putText(out, list.name);
        fputs(listSeparator(format), out);
        for (int k = 0; k < list.count; ++k) {
            if (k > 0) putc(',', out);
            putText(out, list.items[k]);
        }
        putc('\n', out);
    }
    for (int i = 0; i < tree->booleanCount; ++i)
        putLine(out, tree->booleanNames[i], booleanSeparator(format),
                tree->booleans[i] ? "true" : "false");
    for (int i = 0; i < tree->sectionCount; ++i) {
        fputs("\n[", out);
        putText(out, tree->sections[i].name);
        fputs("]\n", out);
        ADM_pi_writeTree(tree->sections[i].tree, out, format);
    }
}

extern "C" int ADM_pi_writeStream(const ADM_piTree* tree, FILE* out) {
    if (tree == nullptr || out == nullptr) return -1;
    if (tree->format == 1 && tree->valueCount > 0) fputs("[General]\n", out);
    ADM_pi_writeTree(tree, out, tree->format);
    return fflush(out) == 0 && !ferror(out) ? 0 : -1;
}

extern "C" int ADM_pi_write(const ADM_piTree* tree, const char* path) {
    if (tree == nullptr) return -1;
    // Standard output stays open: closing it would lose later output and free descriptor 1.
    if (path == nullptr) return ADM_pi_writeStream(tree, stdout);
    // A later run reads the file back as the record of what was done: it is replaced only by a
    // whole new text, never truncated first.
    return vq::replaceFile(path, [tree](FILE* out) { return ADM_pi_writeStream(tree, out) == 0; });
}
