// What start-up binds of the servlet engine's Java side: the session and runner classes, their
// method ids, the runner object, and the request lock of first-request serialisation.
#ifndef SERVLET_JAVA_H
#define SERVLET_JAVA_H

#include <jni.h>

#include "read_write_lock.h"
#include "vqapi.h"

struct ServletJava {
    JavaVM* jvm = nullptr;
    ReadWriteLock* requestLock = nullptr;
    jclass sessionClass = nullptr;
    jclass runnerClass = nullptr;
    jmethodID runnerInit = nullptr;
    jmethodID runnerVSInit = nullptr;
    jmethodID runnerVSIsModified = nullptr;
    jmethodID runnerVSClose = nullptr;
    jmethodID service = nullptr;
    jmethodID serviceWebApp = nullptr;
    jmethodID shutdown = nullptr;
    jmethodID sessionInit = nullptr;
    jmethodID sessionGetPrivate = nullptr;
    jmethodID sessionSetPrivate = nullptr;
    jobject runnerObject = nullptr;
    jclass serverClass = nullptr;
    jclass webAppSupportClass = nullptr;
    jmethodID serverInit = nullptr;
    jobject serverObject = nullptr;
};

extern ServletJava g_java;

// Logs the catalogue text of "servlets.src.vqapi." + suffix (defaultText when the catalogue has
// none) with its arguments.
void logCatalogue(int degree, const char* suffix, const char* defaultText, ...);

#endif
