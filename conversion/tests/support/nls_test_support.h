// A temporary data directory for the conversion tests: a private folder with a conv31/ folder in
// which a test writes registry files and links converter libraries.
#ifndef VQ_CONVERSION_TESTS_NLS_TEST_SUPPORT_H
#define VQ_CONVERSION_TESTS_NLS_TEST_SUPPORT_H

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

class TempDataDir {
  public:
    TempDataDir() { mkdir(conv31().c_str(), 0755); }

    const std::string& root() const { return dir_.path(); }
    std::string conv31() const { return dir_ / "conv31/"; }

    void write(const std::string& file, const std::string& text) const {
        vqtest::writeFile(conv31() + file, text);
    }
    void link(const std::string& file, const std::string& target) const {
        symlink(target.c_str(), (conv31() + file).c_str());
    }

  private:
    vqtest::TempDir dir_{"vqnls"};
};

#endif
