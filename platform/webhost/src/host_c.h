/* What the project's own program and libraries take from the host beyond the plug-in interface,
   as C names of its own family: vq-httpd runs the server that lives in the library (one server
   state, shared with the plug-ins it loads), and the Java side reads the JVM's settings. Not
   installed; plug-ins use vqapi.h. */
#ifndef VQHOST_C_H
#define VQHOST_C_H

#ifdef __cplusplus
extern "C" {
#endif

/* Runs the server as the program vq-httpd, from its command line: start, reconfiguration on
   SIGHUP, shutdown on SIGTERM or SIGINT. Returns the program's exit status when the server does
   not start (2: usage, 1: it failed); once started, it ends the process itself. Called first in
   main, before any thread exists: the signals it takes stay blocked in every later thread. */
int INTserver_run(int argc, char** argv);

/* The index-th value the configuration in force gives one of the JVM's keywords, in the order of
   its lines: "JvmEngineJar" (index 0, when one is named), "JvmClassPath", "JvmLibraryPath",
   "JvmOption", and "JvmCheckJni" (index 0, "yes" or "no"). Null past the last value, for another
   keyword, or before the server has a configuration. Valid while the configuration is. */
const char* INTconf_jvm_value(const char* keyword, int index);

#ifdef __cplusplus
}
#endif

#endif
