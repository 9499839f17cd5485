/* The exported functions of the font download library: the natives of the application's Java
   classes, bound by their JNI names, and the progress callback the printer jobs accept. */
#ifndef TESSMER_TESSMER_NATIVES_H
#define TESSMER_TESSMER_NATIVES_H

#include <jni.h>

#ifdef __cplusplus
extern "C" {
#endif

/* crvVersion */
JNIEXPORT jstring JNICALL Java_crvVersion_build(JNIEnv* env, jobject self);
/* The JVM finds these functions by name, so renaming a Java class or method without its function
   here makes the call fail with UnsatisfiedLinkError. When the string cannot be made, the version
   natives return null. */
JNIEXPORT jstring JNICALL Java_crvVersion_date(JNIEnv* env, jobject self);

/* PrinterProperties */
JNIEXPORT jstring JNICALL Java_PrinterProperties_queryPrinterProps(JNIEnv* env, jobject self,
                                                                   jstring printer,
                                                                   jobject statusBar);
/* Success is a bare "+", since the printer's reply is not passed on. The status bar is shown the
   class's "s1" text before connecting and "s5" before the reset, and may be null. */
JNIEXPORT jstring JNICALL Java_PrinterProperties_ResetPrinter(JNIEnv* env, jobject self,
                                                              jstring printer, jstring password,
                                                              jobject statusBar);
/* Success is "+" followed by the printer's properties, read after the disk has been initialised,
   so the caller can refresh its view without a second query. */
JNIEXPORT jstring JNICALL Java_PrinterProperties_FormatDisk(JNIEnv* env, jobject self,
                                                            jstring printer, jstring password);
/* Width and height go to the page job as given. Success is a bare "+". */
JNIEXPORT jstring JNICALL Java_PrinterProperties_PrintSample(JNIEnv* env, jobject self,
                                                             jstring printer, jstring fontName,
                                                             jboolean hexadecimal, jint width,
                                                             jint height);
/* The printer's name is also passed to the job as the title of the list, and the page size is
   fixed inside the library. */
JNIEXPORT jstring JNICALL Java_PrinterProperties_PrintFontList(JNIEnv* env, jobject self,
                                                               jstring printer);
/* Returns one of the font kinds, from 0 for TrueType to 5 for a CMap, or -1 for an unknown one. A
   file that cannot be opened also gives -1, so the caller cannot tell the two cases apart. */
JNIEXPORT jint JNICALL Java_PrinterProperties_GetFileType(JNIEnv* env, jobject self, jstring file);
/* Returns the value last stored through getDownloadProgress, or 0 before the first call. Both
   sides take the same mutex, so it may be polled from a different thread than the one storing. */
JNIEXPORT jint JNICALL Java_PrinterProperties_DownloadProgress(JNIEnv* env, jobject self);
JNIEXPORT jstring JNICALL Java_PrinterProperties_RemoveFonts(JNIEnv* env, jobject self,
                                                             jstring printer, jstring password,
                                                             jobjectArray fonts, jobject dialog);
JNIEXPORT jstring JNICALL Java_PrinterProperties_RemoveCIDFiles(JNIEnv* env, jobject self,
                                                                jstring printer, jstring password,
                                                                jobjectArray names, jobject dialog);
JNIEXPORT jstring JNICALL Java_PrinterProperties_RemoveCMapFiles(JNIEnv* env, jobject self,
                                                                 jstring printer, jstring password,
                                                                 jobjectArray names,
                                                                 jobject dialog);
/* "+" once the printer has answered the whole download and closed the connection; "-" and the
   code of a failure, "-8" directly followed by the printer's "%%[ Error: ... ]%%" text when the
   printer refused the job. */
JNIEXPORT jstring JNICALL Java_PrinterProperties_Download(JNIEnv* env, jobject self,
                                                          jstring printer, jstring password,
                                                          jobjectArray entries, jstring cmapPath,
                                                          jobject dialog);

/* TrueTypeConvNative */
JNIEXPORT jint JNICALL Java_TrueTypeConvNative_parseInfo(JNIEnv* env, jobject self, jstring file,
                                                         jobjectArray info);

/* XlatManager */
JNIEXPORT void JNICALL Java_XlatManager_setpath(JNIEnv* env, jobject self, jstring dirs);
JNIEXPORT jstring JNICALL Java_XlatManager_getXStr(JNIEnv* env, jobject self);
JNIEXPORT jstring JNICALL Java_XlatManager_GetPlatformDefaultPath(JNIEnv* env, jobject self);

/* CMapManager */
JNIEXPORT jobjectArray JNICALL Java_CMapManager_GetCMapsPrim(JNIEnv* env, jobject self,
                                                             jstring dirs);
JNIEXPORT jobjectArray JNICALL Java_CMapManager_GetCMapFilesPrim(JNIEnv* env, jobject self,
                                                                 jstring dirs);
JNIEXPORT jstring JNICALL Java_CMapManager_GetEnvCMapPath(JNIEnv* env, jobject self);
JNIEXPORT jboolean JNICALL Java_CMapManager_isCMap(JNIEnv* env, jobject self, jstring file);
JNIEXPORT jstring JNICALL Java_CMapManager_GetCMapName(JNIEnv* env, jobject self, jstring file);

/* PSFileParser */
JNIEXPORT jint JNICALL Java_PSFileParser_parseFile(JNIEnv* env, jobject self, jstring file,
                                                   jobjectArray result);
/* Needs a result array of at least three elements, which receive the resource name, the combined
   name, registry, ordering and supplement line, and the notice. Returns 0 when parsed, 1 when the
   content cannot be parsed or the array is null or too short, 2 for a bad value and 3 for a file
   error. The array is written only after the whole resource has been read. */
JNIEXPORT jint JNICALL Java_PSFileParser_parseCID(JNIEnv* env, jobject self, jstring file,
                                                  jobjectArray result);
/* Shares its array layout and result codes with parseCID; only the reader behind it differs. */
JNIEXPORT jint JNICALL Java_PSFileParser_parseCMap(JNIEnv* env, jobject self, jstring file,
                                                   jobjectArray result);

/* Stores the percentage a download has reached; DownloadProgress reports it. */
JNIEXPORT void JNICALL getDownloadProgress(int percent);

#ifdef __cplusplus
}
#endif

#endif
