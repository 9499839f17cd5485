// The servlet plug-in in a test's in-process server: its server functions made known, the server's
// working folder one level down in the JVM test's folder (the plug-in's folders are taken from
// it), and the objects that send requests through the plug-in.
#ifndef SERVLETPLUGIN_TESTS_PLUGIN_IN_PROCESS_H
#define SERVLETPLUGIN_TESTS_PLUGIN_IN_PROCESS_H

#include <unistd.h>

#include <string>

#include "servlet_name_trans.h"
#include "servlet_startup.h"
#include "vqapi.h"
#include "vqjvm_test.h"
#include "vqtest/command.h"

// Makes the plug-in's functions known and enters <JVM folder>/run; false when it cannot.
inline bool enterPluginServer() {
    INTfunc_insert("VqServletEarlyInit", VqServletEarlyInit);
    INTfunc_insert("VqServletLateInit", VqServletLateInit);
    INTfunc_insert("VqServletNameTrans", VqServletNameTrans);
    INTfunc_insert("VqServletService", VqServletService);
    const std::string run = vqtest::jvmFolder() / "run";
    return vqtest::exitCode("mkdir -p " + vqtest::quote(run)) == 0 && chdir(run.c_str()) == 0;
}

// The default object, translating through the plug-in into the object "servlet", with the extra
// directives before its file service.
inline std::string pluginObjects(const std::string& extraDirectives = "") {
    return "Object name=default\nNameTrans fn=VqServletNameTrans name=servlet\n"
           "NameTrans fn=document-root\n" +
           extraDirectives +
           "Service fn=send-file\nObject name=servlet\nService fn=VqServletService\n";
}

#endif
