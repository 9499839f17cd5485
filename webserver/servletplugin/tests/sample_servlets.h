// The servlets the translation tests register: by URI with a path and base folder (entity 1), by
// the local address 127.0.0.1 (2), by the host h.example (3), and the pattern /pat/[a-z]* (4).
#ifndef SERVLETPLUGIN_TESTS_SAMPLE_SERVLETS_H
#define SERVLETPLUGIN_TESTS_SAMPLE_SERVLETS_H

#include <cstdint>
#include <string>

#include "vq_servlet_server_impl.h"

inline void* sampleEntity(intptr_t v) {
    return reinterpret_cast<void*>(v);
}

inline void registerSampleServlets() {
    VqServletServerImpl& server = VqServletServerImpl::_inst;
    server.markServletURI("/reg", nullptr, nullptr, sampleEntity(1), "/srv/reg", "/srv");
    std::string address = "127.0.0.1";
    server.markServletURI("/local", nullptr, &address[0], sampleEntity(2), nullptr, nullptr);
    std::string host = "h.example";
    server.markServletURI("/byhost", &host[0], nullptr, sampleEntity(3), nullptr, nullptr);
    server.markRegexpURI("/pat/[a-z]*", sampleEntity(4));
}

#endif
