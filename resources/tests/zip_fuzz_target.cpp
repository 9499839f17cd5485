// libFuzzer target for the zip reader: the input is written to a file, opened as an archive,
// listed, copied, and every member is read. Built in the fuzz tree by vq_add_fuzz_test.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "res_zip.h"
#include "vqtest/temp_dir.h"

namespace {

// One file for every input, in the run's private folder (removed when the run ends).
std::string archivePath() {
    static const std::string kPath = vqtest::processTempDir("vqres_zip_fuzz") + "/archive.zip";
    return kPath;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = archivePath();
    if (path.empty()) return 0;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    zip_t* zip = zip_open(path.c_str());
    if (zip == nullptr) return 0;
    const int count = zip_get_no_of_elements(zip, "");
    std::vector<char> names(1 << 16);
    const int listed = zip_list_files(zip, "", names.data(), names.size());
    zip_get_no_of_elements(zip, ".PROPERTIES");
    zip_t* copy = zip_dup_zip_t(zip);
    const char* name = names.data();
    for (int i = 0; i < listed && i < count; ++i, name += std::strlen(name) + 1) {
        struct stat st;
        if (!zip_stat(copy, name, &st) || st.st_size > (1 << 24)) continue;
        std::vector<unsigned char> member(static_cast<size_t>(st.st_size) + 1);
        zip_get(zip, name, member.data(), static_cast<size_t>(st.st_size));
    }
    zip_free_zip_t(copy);
    zip_close(zip);
    return 0;
}
