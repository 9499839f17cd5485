// The natives of the Java class VqServletSession: each finds the session behind its Java object
// (the long field _d_ptr), converts its arguments, calls one operation of VqServletSession and
// converts the result back. Without a session each gives its default result and converts nothing.
#include <jni.h>

#include <algorithm>
#include <vector>

#include "native_support.h"
#include "vq_java_util.h"
#include "vq_servlet_session.h"
#include "vqapi.h"

using servletlayer::lowByte;
using servletlayer::rangeInside;

namespace {

// Set once by registerJavaNatives and shared by all natives of the class. While it is null,
// sessionOf finds no session.
jfieldID g_sessionField = nullptr;
// Entries in the fixed arrays that the list natives keep on the stack. It is the session's own
// constant, so both sides agree on the size.
constexpr unsigned kRoom = VqServletSession::kTextRoom;

// Reads the long field of the Java object as a pointer. Null covers natives that are not
// registered yet as well as an object without a session, and callers treat both alike.
VqServletSession* sessionOf(JNIEnv* env, jobject self) {
    if (g_sessionField == nullptr) return nullptr;
    return static_cast<VqServletSession*>(VqJavaUtil::getArgs(env, self, g_sessionField));
}

// An operation's count of filled entries, kept within the room it was given.
int filled(int count, unsigned room) {
    // The comparison is made in int on purpose. A count of -1 stays -1, whereas compared as
    // unsigned it would become the largest value and come out as the full room. Only the upper end
    // is limited, so callers can still get a negative count.
    return std::min(count, int(room));
}

// An array the session handed out: converted, then the array itself (not its texts) freed.
template <class Convert>
jobjectArray handedOut(JNIEnv* env, char** texts, int count, Convert convert) {
    // No array means a null result in Java, whatever the count says. An array that exists is
    // converted and freed even if its count is 0.
    if (texts == nullptr) return nullptr;
    // The conversion has to come before the free, because it reads the text pointers out of the
    // array.
    jobjectArray result = convert(env, texts, count);
    INTsystem_free(texts);
    return result;
}

// This function and bytesArray have the same shape, so that handedOut and parameterValues can take
// either one as their Convert argument.
jobjectArray stringArray(JNIEnv* env, char** texts, int count) {
    return VqJavaUtil::createStringArray(env, texts, count);
}

jobjectArray bytesArray(JNIEnv* env, char** texts, int count) {
    return VqJavaUtil::createStringBytesArray(env, texts, count);
}

}  // namespace

// Here name is the C form of the Java name: JNI writes an underscore inside a Java method name as
// _1, so ostream_canWrite has to be given as ostream_1canWrite.
#define SESSION_NATIVE(type, name) \
    extern "C" JNIEXPORT type JNICALL Java_com_marquil_server_http_servlet_VqServletSession_##name

// The opening of every native: the bracket, then the session or the default result.
#define SESSION_OR(fallback)                          \
    VqNativeScope scope;                              \
    VqServletSession* session = sessionOf(env, self); \
    if (session == nullptr) return fallback

// Arguments converted; a String the JVM could not give leaves its exception pending.
#define ARGUMENTS_OR(fallback) \
    if (env->ExceptionCheck()) return fallback

// A text answer made into a String by make: createString for the server's own texts,
// createReceivedString for what the client sent (its request line, header fields and
// certificate), which holds no U+0000 the server wrote as C0 80.
#define MADE_TEXT_0(name, op, make)                             \
    SESSION_NATIVE(jstring, name)(JNIEnv * env, jobject self) { \
        SESSION_OR(nullptr);                                    \
        return VqJavaUtil::make(env, session->op());            \
    }

// The converted argument lives until the native returns. An answer that points into it is
// therefore still readable while the String is being made.
#define MADE_TEXT_1(name, op, make)                                        \
    SESSION_NATIVE(jstring, name)(JNIEnv * env, jobject self, jstring a) { \
        SESSION_OR(nullptr);                                               \
        VqUtfChars ua(env, a);                                             \
        ARGUMENTS_OR(nullptr);                                             \
        return VqJavaUtil::make(env, session->op(ua.get()));               \
    }

// The choice between these four decides only how the answer becomes a String. A new native for
// something the client sent belongs to the RECEIVED pair.
#define TEXT_0(name, op) MADE_TEXT_0(name, op, createString)
#define TEXT_1(name, op) MADE_TEXT_1(name, op, createString)
#define RECEIVED_TEXT_0(name, op) MADE_TEXT_0(name, op, createReceivedString)
#define RECEIVED_TEXT_1(name, op) MADE_TEXT_1(name, op, createReceivedString)

// The fallback is chosen for each native: 0 for the port and the content length, but -1 for
// readByte, where 0 could be taken for a byte that was read.
#define INT_0(name, op, fallback)                            \
    SESSION_NATIVE(jint, name)(JNIEnv * env, jobject self) { \
        SESSION_OR(fallback);                                \
        return session->op();                                \
    }

// The type names the operation's parameter type, so that the conversion from jint is spelled out
// and the intended overload is chosen.
#define INT_1(name, op, fallback, type)                              \
    SESSION_NATIVE(jint, name)(JNIEnv * env, jobject self, jint a) { \
        SESSION_OR(fallback);                                        \
        return session->op(type(a));                                 \
    }

// Only the lowest eight bits of the answer count: 1 and -1 both give true, while 256 gives false
// because its low byte is 0.
#define BOOL_0(name, op)                                         \
    SESSION_NATIVE(jboolean, name)(JNIEnv * env, jobject self) { \
        SESSION_OR(JNI_FALSE);                                   \
        return lowByte(session->op());                           \
    }

// With type unsigned, as for ostream_canWrite, a negative Java int arrives as a large number: -1
// becomes 4294967295.
#define BOOL_1(name, op, type)                                           \
    SESSION_NATIVE(jboolean, name)(JNIEnv * env, jobject self, jint a) { \
        SESSION_OR(JNI_FALSE);                                           \
        return lowByte(session->op(type(a)));                            \
    }

#define VOID_0(name, op)                                     \
    SESSION_NATIVE(void, name)(JNIEnv * env, jobject self) { \
        SESSION_OR();                                        \
        session->op();                                       \
    }

// The same conversion as in BOOL_1 applies: the buffer size and the flush timer reach the session
// as unsigned values.
#define VOID_1(name, op, type)                                       \
    SESSION_NATIVE(void, name)(JNIEnv * env, jobject self, jint a) { \
        SESSION_OR();                                                \
        session->op(type(a));                                        \
    }

// If the conversion fails, the operation is not called at all, and Java sees the exception once
// the native has returned.
#define VOID_TEXT_1(name, op)                                           \
    SESSION_NATIVE(void, name)(JNIEnv * env, jobject self, jstring a) { \
        SESSION_OR();                                                   \
        VqUtfChars ua(env, a);                                          \
        ARGUMENTS_OR();                                                 \
        session->op(ua.get());                                          \
    }

// Both texts are converted before the single check, so the operation runs with both or not at all.
#define VOID_TEXT_2(name, op)                                                      \
    SESSION_NATIVE(void, name)(JNIEnv * env, jobject self, jstring a, jstring b) { \
        SESSION_OR();                                                              \
        VqUtfChars ua(env, a);                                                     \
        VqUtfChars ub(env, b);                                                     \
        ARGUMENTS_OR();                                                            \
        session->op(ua.get(), ub.get());                                           \
    }

// In each line the first name is the Java one and the second the session's operation. They differ
// where Java wraps the native in a method of its own (setHeaderPrivate calls setHeader), where an
// overload is meant (readByte calls the read without arguments), and where an underscore is
// written as _1. A line here also needs an entry in the table of registerJavaNatives.
RECEIVED_TEXT_1(getHeader, getHeader)
TEXT_1(getResponseHeader, getResponseHeader)
RECEIVED_TEXT_1(getCgiVariable, getCgiVariable)
RECEIVED_TEXT_0(getRequestURI, getRequestURI)
RECEIVED_TEXT_0(getRequestURL, getRequestURL)
RECEIVED_TEXT_0(getMethodName, getMethodName)
RECEIVED_TEXT_0(getProtocol, getProtocol)
TEXT_0(getServerNamePrivate, getServerName)
RECEIVED_TEXT_0(getQueryString, getQueryString)
TEXT_0(getServletPath, getServletPath)
TEXT_0(getPathInfo, getPathInfo)
TEXT_0(getPathTranslated, getPathTranslated)
INT_0(getServerPort, getServerPort, 0)
VOID_TEXT_1(setPathInfo, setPathInfo)
VOID_TEXT_1(setScriptName, setScriptName)
TEXT_1(getParameter, getParameter)
TEXT_1(getRealPath, getRealPath)
TEXT_0(getRequestPath, getRequestPath)
INT_0(getContentLength, getContentLength, 0)
BOOL_0(isSSIRequest, isSSIRequest)
TEXT_0(getSSIServletName, getSSIServletName)
TEXT_0(getSSIServletCode, getSSIServletCode)
TEXT_0(getSSIServletCodebase, getSSIServletCodebase)
TEXT_0(getObjectType, getObjectType)
TEXT_1(getServerOption, getServerOption)
TEXT_1(getClientOption, getClientOption)
TEXT_1(getRequestVariable, getRequestVariable)
VOID_TEXT_2(setRequestVariable, setRequestVariable)
RECEIVED_TEXT_0(getContentType, getContentType)
RECEIVED_TEXT_0(getRemoteAddr, getRemoteAddr)
RECEIVED_TEXT_0(getRemoteHost, getRemoteHost)
RECEIVED_TEXT_0(getAuthType, getAuthType)
RECEIVED_TEXT_0(getRemoteUser, getRemoteUser)
BOOL_0(isSecure, isSecure)
RECEIVED_TEXT_0(getRequestCharacterEncoding, getRequestCharacterEncoding)
TEXT_0(getResponseCharacterEncoding, getResponseCharacterEncoding)
BOOL_0(isInternalRequest, isInternalRequest)
BOOL_0(startResponsePrivate, startResponse)
VOID_TEXT_2(setHeaderPrivate, setHeader)
VOID_TEXT_2(addHeaderPrivate, addHeader)
INT_0(readByte, read, -1)
INT_1(available, available, -1, int)
BOOL_1(skip, skip, int)
TEXT_0(getOrigReqStatusMsg, getOrigReqStatusMsg)
RECEIVED_TEXT_0(getOrigReqUri, getOrigReqUri)
TEXT_1(getLocation, getLocation)
BOOL_1(ostream_1canWrite, ostream_canWrite, unsigned)
BOOL_0(ostream_1wasFlushed, ostream_wasFlushed)
VOID_0(ostream_1reset, ostream_reset)
VOID_0(ostream_1flush, ostream_flush)
INT_0(ostream_1getSize, ostream_getSize, 0)
VOID_1(ostream_1setSize, ostream_setSize, unsigned)
VOID_1(ostream_1setFlushTimer, ostream_setFlushTimer, unsigned)

SESSION_NATIVE(jobjectArray, getAllHeaderNames)(JNIEnv* env, jobject self) {
    SESSION_OR(nullptr);
    // Zeroed, so entries the session does not fill are null and not stray pointers. Only the array
    // belongs to this native; the texts are not freed here.
    char* texts[kRoom] = {};
    const int count = session->getAllHeaderNames(texts, kRoom);
    // The count is limited before use, so a session reporting more names than kRoom cannot make
    // the conversion read past the array.
    return VqJavaUtil::createReceivedStringArray(env, texts, filled(count, kRoom));
}

SESSION_NATIVE(jobjectArray, getAllResponseHeaders)(JNIEnv* env, jobject self, jstring name) {
    SESSION_OR(nullptr);
    VqUtfChars text(env, name);
    ARGUMENTS_OR(nullptr);
    char* texts[kRoom] = {};
    const int count = session->getAllResponseHeaders(text.get(), texts, kRoom);
    // Response headers are the server's own texts, hence createStringArray here and not the
    // received form that getAllHeaderNames uses.
    return VqJavaUtil::createStringArray(env, texts, filled(count, kRoom));
}

SESSION_NATIVE(jobjectArray, getSSIServletInitParams)(JNIEnv* env, jobject self) {
    SESSION_OR(nullptr);
    char* texts[kRoom] = {};
    const int count = filled(session->getSSIServletInitParams(texts, kRoom), kRoom);
    // Without parameters Java gets null and not an empty array. The other natives with a fixed
    // array pass a count of 0 on to the conversion instead.
    return count > 0 ? VqJavaUtil::createStringArray(env, texts, count) : nullptr;
}

SESSION_NATIVE(jobjectArray, getAllResponseCharacterEncodings)(JNIEnv* env, jobject self) {
    SESSION_OR(nullptr);
    char* texts[kRoom] = {};
    // This operation takes no room argument, so the array must have the size the session counts
    // on. The later call of filled limits only what is read from the array, not what has been
    // written to it.
    const int count = session->getAllResponseCharacterEncodings(texts);
    return VqJavaUtil::createStringArray(env, texts, filled(count, kRoom));
}

SESSION_NATIVE(jbyteArray, getParameterBytes)(JNIEnv* env, jobject self, jstring name) {
    SESSION_OR(nullptr);
    VqUtfChars text(env, name);
    ARGUMENTS_OR(nullptr);
    // The same value that getParameter gives, handed to Java as a byte array in place of a String.
    return VqJavaUtil::createStringBytes(env, session->getParameter(text.get()));
}

// The values of a parameter, as Strings or as byte arrays.
template <class Convert>
jobjectArray parameterValues(JNIEnv* env, jobject self, jstring name, Convert convert) {
    // The two natives that call this template open no bracket of their own: the scope, the session
    // lookup and the default result all come from this line, which relies on the parameter names
    // env and self.
    SESSION_OR(nullptr);
    VqUtfChars text(env, name);
    ARGUMENTS_OR(nullptr);
    // The operation sets this pointer through a reference. If it leaves it null, handedOut returns
    // null and the count has no effect.
    char** values = nullptr;
    const int count = session->getParameterValues(text.get(), values);
    // The array now belongs to this side and is freed in handedOut; the texts it points to are
    // left alone.
    return handedOut(env, values, count, convert);
}

SESSION_NATIVE(jobjectArray, getParameterValues)(JNIEnv* env, jobject self, jstring name) {
    return parameterValues(env, self, name, stringArray);
}

SESSION_NATIVE(jobjectArray, getParameterByteValues)(JNIEnv* env, jobject self, jstring name) {
    return parameterValues(env, self, name, bytesArray);
}

SESSION_NATIVE(jobjectArray, getAllParameterNames)(JNIEnv* env, jobject self) {
    SESSION_OR(nullptr);
    char** names = nullptr;
    const int count = session->getAllParameterNames(names);
    // The ownership is that of parameterValues: the array of names is freed after the conversion,
    // the names themselves are not.
    return handedOut(env, names, count, stringArray);
}

SESSION_NATIVE(jboolean, isUserInRole)
(JNIEnv* env, jobject self, jstring role, jint flag, jstring a, jstring b) {
    SESSION_OR(JNI_FALSE);
    VqUtfChars ur(env, role);
    VqUtfChars ua(env, a);
    VqUtfChars ub(env, b);
    ARGUMENTS_OR(JNI_FALSE);
    // The flag goes through unchanged, and the answer is judged by its low byte, as in the BOOL
    // macros.
    return lowByte(session->isUserInRole(ur.get(), flag, ua.get(), ub.get()));
}

SESSION_NATIVE(jboolean, isAuthRequired)(JNIEnv* env, jobject self, jstring a, jstring b) {
    // The default is true here, unlike in the other boolean natives. Without a session, or with an
    // argument that could not be converted, the caller is told that authorization is required, so
    // a failure never opens access.
    SESSION_OR(JNI_TRUE);
    VqUtfChars ua(env, a);
    VqUtfChars ub(env, b);
    ARGUMENTS_OR(JNI_TRUE);
    // The whole int is tested and not its low byte: an answer of 256 means required here, where
    // lowByte would make it false.
    return session->isAuthRequired(ua.get(), ub.get()) != 0 ? JNI_TRUE : JNI_FALSE;
}

SESSION_NATIVE(jboolean, Authorize)(JNIEnv* env, jobject self, jstring a, jstring b, jstring c) {
    SESSION_OR(JNI_FALSE);
    VqUtfChars ua(env, a);
    VqUtfChars ub(env, b);
    VqUtfChars uc(env, c);
    ARGUMENTS_OR(JNI_FALSE);
    // Only an answer of exactly 1 grants access. An answer such as -1 or 2 is a refusal, although
    // lowByte would turn either into true.
    return session->Authorize(ua.get(), ub.get(), uc.get()) == 1 ? JNI_TRUE : JNI_FALSE;
}

SESSION_NATIVE(jboolean, internalRedirect)(JNIEnv* env, jobject self, jstring uri, jboolean flag) {
    SESSION_OR(JNI_FALSE);
    VqUtfChars text(env, uri);
    ARGUMENTS_OR(JNI_FALSE);
    // The Java name differs from the operation: the redirect is done by the session's
    // serviceRequest, whose answer is reduced to its low byte.
    return lowByte(session->serviceRequest(text.get(), flag));
}

SESSION_NATIVE(void, setStatusPrivate)
(JNIEnv* env, jobject self, jint status, jstring message, jbyteArray body) {
    SESSION_OR();
    VqUtfChars text(env, message);
    ARGUMENTS_OR();
    // Stays null if Java gave no body. An empty array gives a text of length 0 instead, so
    // setStatus can tell the two cases apart.
    char* copy = nullptr;
    if (body != nullptr) {
        // The body as a NUL-terminated text on the heap, for the call's length.
        const jsize length = env->GetArrayLength(body);
        // The length is widened before the 1 is added. The longest Java array has 2147483647 bytes
        // at most, and adding 1 to that in a 32-bit int would overflow.
        copy = static_cast<char*>(INTsystem_malloc(size_t(length) + 1));
        // Without memory for the body the status is not set either, and no Java exception is
        // raised by this return.
        if (copy == nullptr) return;
        env->GetByteArrayRegion(body, 0, length, reinterpret_cast<jbyte*>(copy));
        // The array carries no terminator of its own. A zero byte inside the body ends the text
        // early for a callee that reads it as a C string.
        copy[length] = '\0';
    }
    session->setStatus(status, text.get(), copy);
    // Freed as soon as the call returns, so the pointer given to setStatus is good only during
    // that call.
    if (copy != nullptr) INTsystem_free(copy);
}

// read and readLine fill a buffer of their own, copied into the array's range only when the range
// lies inside the array: negative offsets or lengths would otherwise reach outside it.
template <class Read>
jint readInto(JNIEnv* env, jbyteArray array, jint offset, jint length, Read read) {
    // A null array is refused here too, so the lines below can rely on a real array and on an
    // offset and length that are not negative.
    if (!rangeInside(env, array, offset, length)) return -1;
    // The session writes to this buffer and not to the Java array, so no array elements are held
    // while a read waits for input. The extra byte means that the buffer exists even for a length
    // of 0 and has one byte more than the length the session is told.
    std::vector<char> buffer(size_t(length) + 1);
    const int count = read(buffer.data(), length);
    // Nothing is copied for 0 or a negative count. The copy is limited to the requested length:
    // for a length of 10 at most 10 bytes reach the array, starting at offset.
    if (count > 0)
        env->SetByteArrayRegion(array, offset, std::min(count, int(length)),
                                reinterpret_cast<const jbyte*>(buffer.data()));
    // The session's count is returned as it came, so 0 and negative answers reach Java unchanged.
    return count;
}

SESSION_NATIVE(jint, read)(JNIEnv* env, jobject self, jbyteArray array, jint offset, jint length) {
    SESSION_OR(-1);
    return readInto(env, array, offset, length,
                    [session](char* buffer, int n) { return session->read(buffer, n); });
}

SESSION_NATIVE(jint, readLine)
(JNIEnv* env, jobject self, jbyteArray array, jint offset, jint length) {
    SESSION_OR(-1);
    // Range check, buffer and copy are those of read; only the operation that fills the buffer
    // differs.
    return readInto(env, array, offset, length,
                    [session](char* buffer, int n) { return session->readLine(buffer, n); });
}

SESSION_NATIVE(jint, writePrivate)
(JNIEnv* env, jobject self, jbyteArray array, jint offset, jint length) {
    SESSION_OR(0);
    // A bad range writes nothing and gives 0, the same result as a missing session. It also makes
    // the casts to unsigned below sound, since neither number can be negative any more.
    if (!rangeInside(env, array, offset, length)) return 0;
    // Gives the whole array, either directly or as a copy, which is why the session is passed the
    // offset and not a pointer already moved forward.
    jbyte* elements = env->GetByteArrayElements(array, nullptr);
    if (elements == nullptr) return 0;
    const int count =
        session->write(reinterpret_cast<char*>(elements), unsigned(offset), unsigned(length));
    // JNI_ABORT releases the elements without writing a copy back, which fits an array that is
    // only read. The release must follow every successful GetByteArrayElements, so no return may
    // be put between the two.
    env->ReleaseByteArrayElements(array, elements, JNI_ABORT);
    return count;
}

SESSION_NATIVE(jboolean, writeBytePrivate)(JNIEnv* env, jobject self, jbyte value) {
    SESSION_OR(JNI_FALSE);
    char byte = char(value);
    // The local byte serves as a buffer of length 1 at offset 0. Only a count of exactly 1 is
    // success; 0 and negative answers give false.
    return session->write(&byte, 0, 1) == 1 ? JNI_TRUE : JNI_FALSE;
}

SESSION_NATIVE(jstring, getErrorMessage)(JNIEnv* env, jobject self) {
    // SESSION_OR is not used here, because a missing session must not end the native: Java gets
    // the substitute text then, as it does when the session has no message.
    VqNativeScope scope;
    VqServletSession* session = sessionOf(env, self);
    const char* message = session != nullptr ? session->getErrorMessage() : nullptr;
    return VqJavaUtil::createString(env, message != nullptr ? message : "Unknown message");
}

// Builds the Java name from the same token as the function name, so it fits only methods without
// an underscore in their names.
#define ENTRY(name, signature) \
    servletlayer::nativeEntry( \
        #name, signature,      \
        reinterpret_cast<void*>(&Java_com_marquil_server_http_servlet_VqServletSession_##name))
// For names with an underscore. The Java name and the C name differ there, and ENTRY would
// register ostream_canWrite under the wrong name ostream_1canWrite.
#define ENTRY_AS(javaName, cName, signature) \
    servletlayer::nativeEntry(               \
        javaName, signature,                 \
        reinterpret_cast<void*>(&Java_com_marquil_server_http_servlet_VqServletSession_##cName))

// Fetches the field ID first, since every native finds its session through it. A missing field
// gives -1 with the exception pending and nothing registered; otherwise the result is that of
// RegisterNatives, 0 on success and negative on failure.
int VqServletSession::registerJavaNatives(JNIEnv* env, jclass cls) {
    g_sessionField = env->GetFieldID(cls, "_d_ptr", "J");
    if (g_sessionField == nullptr) return -1;
    // Each signature lists the parameter types in parentheses and then the result: for
    // setStatusPrivate, (ILjava/lang/String;[B)V is an int, a String and a byte array with no
    // result. A signature that differs from the Java declaration makes the registration fail.
    const JNINativeMethod methods[] = {
        ENTRY(getHeader, "(Ljava/lang/String;)Ljava/lang/String;"),
        ENTRY(getAllHeaderNames, "()[Ljava/lang/String;"),
        ENTRY(getAllResponseHeaders, "(Ljava/lang/String;)[Ljava/lang/String;"),
        ENTRY(getResponseHeader, "(Ljava/lang/String;)Ljava/lang/String;"),
        ENTRY(getCgiVariable, "(Ljava/lang/String;)Ljava/lang/String;"),
        ENTRY(getServerOption, "(Ljava/lang/String;)Ljava/lang/String;"),
        ENTRY(getClientOption, "(Ljava/lang/String;)Ljava/lang/String;"),
        ENTRY(getRequestVariable, "(Ljava/lang/String;)Ljava/lang/String;"),
        ENTRY(setRequestVariable, "(Ljava/lang/String;Ljava/lang/String;)V"),
        ENTRY(getRequestURI, "()Ljava/lang/String;"),
        ENTRY(getRequestURL, "()Ljava/lang/String;"),
        ENTRY(getMethodName, "()Ljava/lang/String;"),
        ENTRY(getProtocol, "()Ljava/lang/String;"),
        ENTRY(getServerNamePrivate, "()Ljava/lang/String;"),
        ENTRY(getServerPort, "()I"),
        ENTRY(getParameter, "(Ljava/lang/String;)Ljava/lang/String;"),
        ENTRY(getParameterValues, "(Ljava/lang/String;)[Ljava/lang/String;"),
        ENTRY(getAllParameterNames, "()[Ljava/lang/String;"),
        ENTRY(getParameterBytes, "(Ljava/lang/String;)[B"),
        ENTRY(getParameterByteValues, "(Ljava/lang/String;)[[B"),
        ENTRY(getRealPath, "(Ljava/lang/String;)Ljava/lang/String;"),
        ENTRY(getRequestPath, "()Ljava/lang/String;"),
        ENTRY(startResponsePrivate, "()Z"),
        ENTRY(setStatusPrivate, "(ILjava/lang/String;[B)V"),
        ENTRY(setHeaderPrivate, "(Ljava/lang/String;Ljava/lang/String;)V"),
        ENTRY(addHeaderPrivate, "(Ljava/lang/String;Ljava/lang/String;)V"),
        ENTRY(read, "([BII)I"),
        ENTRY(readLine, "([BII)I"),
        ENTRY(readByte, "()I"),
        ENTRY(writePrivate, "([BII)I"),
        ENTRY(writeBytePrivate, "(B)Z"),
        ENTRY(getContentLength, "()I"),
        ENTRY(getContentType, "()Ljava/lang/String;"),
        ENTRY(getRequestCharacterEncoding, "()Ljava/lang/String;"),
        ENTRY(getResponseCharacterEncoding, "()Ljava/lang/String;"),
        ENTRY(getAllResponseCharacterEncodings, "()[Ljava/lang/String;"),
        ENTRY(getRemoteAddr, "()Ljava/lang/String;"),
        ENTRY(getRemoteHost, "()Ljava/lang/String;"),
        ENTRY(getAuthType, "()Ljava/lang/String;"),
        ENTRY(getRemoteUser, "()Ljava/lang/String;"),
        ENTRY(getObjectType, "()Ljava/lang/String;"),
        ENTRY(getPathTranslated, "()Ljava/lang/String;"),
        ENTRY(getServletPath, "()Ljava/lang/String;"),
        ENTRY(getPathInfo, "()Ljava/lang/String;"),
        ENTRY(setPathInfo, "(Ljava/lang/String;)V"),
        ENTRY(setScriptName, "(Ljava/lang/String;)V"),
        ENTRY(getQueryString, "()Ljava/lang/String;"),
        ENTRY(internalRedirect, "(Ljava/lang/String;Z)Z"),
        ENTRY(isInternalRequest, "()Z"),
        ENTRY_AS("ostream_canWrite", ostream_1canWrite, "(I)Z"),
        ENTRY_AS("ostream_reset", ostream_1reset, "()V"),
        ENTRY_AS("ostream_wasFlushed", ostream_1wasFlushed, "()Z"),
        ENTRY_AS("ostream_flush", ostream_1flush, "()V"),
        ENTRY_AS("ostream_getSize", ostream_1getSize, "()I"),
        ENTRY_AS("ostream_setSize", ostream_1setSize, "(I)V"),
        ENTRY_AS("ostream_setFlushTimer", ostream_1setFlushTimer, "(I)V"),
        ENTRY(isUserInRole, "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;)Z"),
        ENTRY(isAuthRequired, "(Ljava/lang/String;Ljava/lang/String;)Z"),
        ENTRY(Authorize, "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z"),
        ENTRY(isSSIRequest, "()Z"),
        ENTRY(getSSIServletName, "()Ljava/lang/String;"),
        ENTRY(getSSIServletCode, "()Ljava/lang/String;"),
        ENTRY(getSSIServletCodebase, "()Ljava/lang/String;"),
        ENTRY(getSSIServletInitParams, "()[Ljava/lang/String;"),
        ENTRY(isSecure, "()Z"),
        ENTRY(available, "(I)I"),
        ENTRY(getErrorMessage, "()Ljava/lang/String;"),
        ENTRY(getOrigReqStatusMsg, "()Ljava/lang/String;"),
        ENTRY(getOrigReqUri, "()Ljava/lang/String;"),
        ENTRY(getLocation, "(Ljava/lang/String;)Ljava/lang/String;"),
        ENTRY(skip, "(I)Z"),
    };
    // Ties the table to a known count: a native added to or dropped from it needs this number
    // changed too.
    static_assert(sizeof(methods) / sizeof(methods[0]) == 71, "every session native");
    return env->RegisterNatives(cls, methods, jint(sizeof(methods) / sizeof(methods[0])));
}
