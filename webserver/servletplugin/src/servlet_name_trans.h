// The plug-in's server functions on a request's road: translation to a web application or a
// registered servlet, service through the Java runner, and the web applications' error pages.
#ifndef SERVLET_NAME_TRANS_H
#define SERVLET_NAME_TRANS_H

#include "vqapi.h"

#ifndef VQ_PLUGIN_EXPORT
#define VQ_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif
#include "web_app_vs_entry.h"

extern "C" {
VQ_PLUGIN_EXPORT int VqServletNameTrans(VqPblock* pb, VqSession* sn, VqRequest* rq);
VQ_PLUGIN_EXPORT int VqServletService(VqPblock* pb, VqSession* sn, VqRequest* rq);
VQ_PLUGIN_EXPORT int WebAppNameTrans(VqPblock* pb, VqSession* sn, VqRequest* rq);
VQ_PLUGIN_EXPORT int WebAppErrorHandler(VqPblock* pb, VqSession* sn, VqRequest* rq);
}

int doVSConsistencyCheck(const VqVirtualServer* vs, const char* id, WebAppVSEntry* entry,
                         VqPblock* pb, VqSession* sn, VqRequest* rq);
// Puts back the ';' cut from the URI at cut; a ";jsessionid=" parameter there moves into the
// variable "JSESSIONID" and is cut off the URI and off "ppath".
void InsertUrlEncodedSessionId(char* cut, VqRequest* rq);
// What a configuration text says as a boolean word (see the .cpp for the words).
enum BooleanWord : int { kNotABooleanWord = -1, kFalseWord = 0, kTrueWord = 1 };
BooleanWord readBooleanWord(const char* text);
// "script-name" and the "sjava_*" variables of a plain request that has no script name yet.
void deriveScriptName(VqRequest* rq);

constexpr const char kSessionIdParameter[] = ";jsessionid=";
constexpr int g_jsessionid_strlen = sizeof kSessionIdParameter - 1;

#endif
