// VqServlet, the record of a registered servlet that the server interface hands out.
#include <cstdint>

#include "vq_servlet_server.h"
#include "vqapi.h"

VqServlet::VqServlet(const char* path, const char* baseDir, void* entity)
    : path_(path != nullptr ? INTsystem_strdup(path) : nullptr),
      baseDir_(baseDir != nullptr ? INTsystem_strdup(baseDir) : nullptr),
      entity_(entity == reinterpret_cast<void*>(intptr_t(-1)) ? nullptr : entity) {}

VqServlet::~VqServlet() {
    if (path_ != nullptr) INTsystem_free(path_);
    if (baseDir_ != nullptr) INTsystem_free(baseDir_);
}
