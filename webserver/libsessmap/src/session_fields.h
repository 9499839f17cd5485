// The field ids of the Java class MMapSession, found once by _cacheSessionFieldReference and
// exported for whoever else writes those fields.
#ifndef SESSMAP_SESSION_FIELDS_H
#define SESSMAP_SESSION_FIELDS_H

#include <jni.h>

extern JNIEXPORT jfieldID id_fid;                   // "_id", String
extern JNIEXPORT jfieldID lastAccessedTime_fid;     // "_lastAccessedTime", long
extern JNIEXPORT jfieldID maxInactiveInterval_fid;  // "_maxInactiveInterval", long
extern JNIEXPORT jfieldID creationTime_fid;         // "_creationTime", long
extern JNIEXPORT jfieldID isValid_fid;              // "_isValid", boolean

#endif
