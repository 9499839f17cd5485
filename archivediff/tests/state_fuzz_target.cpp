// libFuzzer target: arbitrary bytes read as a state list (filter part up to "checklist", then
// state lines) and checked against an empty temporary root, with every line also looked up in
// the filter table as a name. Built by clang in the fuzz tree (vq_add_fuzz_test); the main
// build does not compile it.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "filter_list.h"
#include "line_reader.h"
#include "messages.h"
#include "state_check.h"
#include "vqtest/temp_dir.h"

namespace {

std::string root;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    root = vqtest::processTempDir("murvane-fuzz-root");
    // Difference lines are of no interest here; libFuzzer reports on standard error.
    if (freopen("/dev/null", "w", stdout) == nullptr) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (in == nullptr) return 0;
    {
        LineReader lines(in, "fuzz", failInput);
        FilterTable filter;
        if (readFilterListUntil(lines, filter, "checklist")) {
            StateChecker checker(filter, root);
            while (lines.next()) {
                checker.checkLine(lines.line());
                FilterTable::Decision decision = filter.decide(lines.line());
                if (decision.found()) filter.moveToFront(decision.pos);
            }
        }
    }
    fclose(in);
    return 0;
}
