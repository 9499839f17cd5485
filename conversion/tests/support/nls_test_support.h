// Helpers shared by the conversion tests: a temporary data directory with a conv31/ folder.
#ifndef VQ_CONVERSION_TESTS_NLS_TEST_SUPPORT_H
#define VQ_CONVERSION_TESTS_NLS_TEST_SUPPORT_H

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

class TempDataDir {
  public:
    TempDataDir() {
        char pattern[] = "/tmp/vqnls-XXXXXX";
        const char* made = mkdtemp(pattern);
        root_ = made != nullptr ? made : "/tmp/vqnls-failed";
        std::filesystem::create_directories(conv31());
    }
    ~TempDataDir() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;

    const std::string& root() const { return root_; }
    std::string conv31() const { return root_ + "/conv31/"; }

    void write(const std::string& file, const std::string& text) const {
        std::ofstream(conv31() + file, std::ios::binary) << text;
    }
    void link(const std::string& file, const std::string& target) const {
        std::filesystem::create_symlink(target, conv31() + file);
    }

  private:
    std::string root_;
};

#endif
