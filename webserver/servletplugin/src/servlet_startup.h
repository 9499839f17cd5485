// The plug-in's start-up: the Init functions of the early and late phases, the callbacks that
// start and close each virtual server's web applications, and the signal list of the JVM.
#ifndef SERVLET_STARTUP_H
#define SERVLET_STARTUP_H

#include <string>

#include "vqapi.h"

#ifndef VQ_PLUGIN_EXPORT
#define VQ_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
VQ_PLUGIN_EXPORT int VqServletEarlyInit(VqPblock* pb, VqSession* sn, VqRequest* rq);
VQ_PLUGIN_EXPORT int VqServletLateInit(VqPblock* pb, VqSession* sn, VqRequest* rq);
VQ_PLUGIN_EXPORT int WebAppVSInit(VqVirtualServer* incoming, const VqVirtualServer* current);
VQ_PLUGIN_EXPORT int WebAppVSDestroy(VqVirtualServer* outgoing);
}

// The signal numbers of a "Signals" text, comma-separated: tokens split at "()|:,", at most 50; a
// token beginning with a digit is its number, a name is looked up (case ignored) and an unknown
// one skipped. "6" when nothing is left.
std::string parseSignals(const char* text);

// Set once ERR_NATIVE_THREAD has been logged: it is given once per process.
void warnNativeThread(int runGlobalAnswer, int flag);

#endif
