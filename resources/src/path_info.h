// pathInfo: one element of the bundle search list, a directory or a jar archive with a copy of
// its directory.
#ifndef VQRES_PATH_INFO_H
#define VQRES_PATH_INFO_H

#include "res_zip.h"

struct pathInfo {
    pathInfo() = default;
    ~pathInfo();
    pathInfo(const pathInfo&) = delete;
    pathInfo& operator=(const pathInfo&) = delete;

    char* path = nullptr;        // a directory ending in "/", or the archive's path (owned)
    int isJar = 0;               // 0 directory, 1 jar
    zip_t* directory = nullptr;  // the archive's directory copy (jar elements only, owned)
    pathInfo* next = nullptr;
};

#endif
