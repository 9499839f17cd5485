// The natives of VqServletSession and VqServletServer in a real JVM under -Xcheck:jni, called
// through the stand-in classes against recording implementations of both interfaces: registration,
// which operation each native calls, the conversions of texts, arrays, bytes and booleans, the
// defaults without a native object, the bounds of byte-array ranges, and the global references of
// servlet entities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "c_web_app.h"
#include "vq_java_util.h"
#include "vq_servlet_server.h"
#include "vq_servlet_session.h"
#include "vqapi.h"
#include "vqjvm_test.h"
#include "vqtest/command.h"
#include "vqtest/hex.h"

namespace {

using vqtest::utf8;

// Records every call as "operation" or "operation(arguments)" and answers with set values: a text
// operation answers "operation" or "operation:argument", an int one `number`.
class RecordingSession : public VqServletSession {
  public:
    // A call to one operation leaves one entry here, in call order, so a test clears the list
    // before a native and reads afterwards exactly which operation ran and with which arguments.
    std::vector<std::string> calls;
    // Answer of the int operations. For read(buffer, length), readLine and write, 0 means "answer
    // the real byte count", so those three cannot be made to answer 0 for a non-empty range
    // through this field.
    int number = 0;
    // May be larger than the room given: fill then writes only as many texts as fit but still
    // answers this number.
    int filledTexts = 0;  // entries the array operations fill
    bool noMessage = false;
    bool handOutArrays = true;  // whether getParameterValues/getAllParameterNames give one
    std::string input = "0123456789abcdefghij";  // what read and readLine deliver

    // The pointer handed out points into answers_, so it stays valid for as long as this object
    // lives, however many answers follow.
    const char* text(const std::string& call, const std::string& answer) {
        calls.push_back(call);
        answers_.push_back(answer);
        return answers_.back().c_str();
    }
    const char* text0(const char* op) { return text(op, op); }
    const char* text1(const char* op, const char* a) {
        // A null argument becomes the word "null" in both the record and the answer, so a Java
        // null that arrives as a null pointer shows up as "getHeader(null)" and "getHeader:null".
        std::string arg = a ? a : "null";
        return text(std::string(op) + "(" + arg + ")", std::string(op) + ":" + arg);
    }
    int record(const std::string& call) {
        // The entry is added before the answer is given, so void operations can use this too and
        // drop the number.
        calls.push_back(call);
        return number;
    }
    int fill(const char* op, char** out, unsigned room) {
        // The room is recorded in brackets, as in "getAllHeaderNames[1024]", so that a test can
        // check how many entries the native offered.
        calls.push_back(std::string(op) + "[" + std::to_string(room) + "]");
        // Stops at the smaller of filledTexts and room. With 1500 texts and a room of 1024,
        // entries 0 to 1023 are written and nothing beyond the array is touched.
        for (int i = 0; i < filledTexts && unsigned(i) < room; ++i)
            out[i] = const_cast<char*>(text(op, std::string(op) + std::to_string(i)));
        // text() has added one entry to calls for each text filled. They are cut off again, so
        // that the whole operation counts as one call: with 3 texts there are 4 new entries here,
        // and 1 remains.
        calls.resize(calls.size() - size_t(std::min<int>(filledTexts, int(room))));
        return filledTexts;
    }
    // Gives the caller an array of its own through the reference. With handOutArrays off, out is
    // left as the caller set it and the count is 0.
    int handOut(const char* op, char**& out) {
        calls.push_back(op);
        if (!handOutArrays) return 0;
        // The array comes from the server's allocator because the receiver frees it after
        // converting it. The two elements are literals, so only the array itself may be freed.
        out = static_cast<char**>(INTsystem_malloc(2 * sizeof(char*)));
        out[0] = const_cast<char*>("one");
        out[1] = const_cast<char*>("caf\xc3\xa9");
        return 2;
    }
    static std::string show(const char* a) { return a ? a : "null"; }

// These macros write the overrides that only record and answer. The operation's name is turned
// into the recorded text, so the record always matches the method that was called.
#define TEXT_0(op)              \
    const char* op() override { \
        return text0(#op);      \
    }
#define TEXT_1(op)                           \
    const char* op(const char* a) override { \
        return text1(#op, a);                \
    }
// For an operation that also has a form with arguments, this gives a separate overload: read() is
// recorded as plain "read", while read(buffer, length) is recorded as "read(5)" for a length of 5.
#define INT_0(op)           \
    int op() override {     \
        return record(#op); \
    }
#define VOID_0(op)       \
    void op() override { \
        record(#op);     \
    }
    TEXT_1(getHeader)
    TEXT_1(getResponseHeader)
    TEXT_1(getCgiVariable)
    TEXT_0(getRequestURI)
    TEXT_0(getRequestURL)
    TEXT_0(getMethodName)
    TEXT_0(getProtocol)
    TEXT_0(getServerName)
    TEXT_0(getQueryString)
    TEXT_0(getServletPath)
    TEXT_0(getPathInfo)
    TEXT_0(getPathTranslated)
    INT_0(getServerPort)
    TEXT_1(getParameter)
    TEXT_1(getRealPath)
    TEXT_0(getRequestPath)
    INT_0(getContentLength)
    INT_0(isSSIRequest)
    TEXT_0(getSSIServletName)
    TEXT_0(getSSIServletCode)
    TEXT_0(getSSIServletCodebase)
    TEXT_0(getObjectType)
    TEXT_1(getServerOption)
    TEXT_1(getClientOption)
    TEXT_1(getRequestVariable)
    TEXT_0(getContentType)
    TEXT_0(getRemoteAddr)
    TEXT_0(getRemoteHost)
    TEXT_0(getAuthType)
    TEXT_0(getRemoteUser)
    INT_0(isSecure)
    TEXT_0(getRequestCharacterEncoding)
    TEXT_0(getResponseCharacterEncoding)
    INT_0(isInternalRequest)
    INT_0(startResponse)
    INT_0(read)
    TEXT_0(getOrigReqStatusMsg)
    TEXT_0(getOrigReqUri)
    TEXT_1(getLocation)
    INT_0(ostream_wasFlushed)
    VOID_0(ostream_reset)
    VOID_0(ostream_flush)
    INT_0(ostream_getSize)
    TEXT_0(getScriptName)
#undef TEXT_0
#undef TEXT_1
#undef INT_0
#undef VOID_0

    int getAllHeaderNames(char** out, const unsigned room) override {
        return fill("getAllHeaderNames", out, room);
    }
    int getAllResponseHeaders(const char* name, char** out, const unsigned room) override {
        // The temporary text with the name in it lives until fill returns, so op stays valid
        // throughout. The record reads "getAllResponseHeaders(Set-Cookie)[1024]", with the name
        // before the room.
        return fill(("getAllResponseHeaders(" + show(name) + ")").c_str(), out, room);
    }
    int getSSIServletInitParams(char** out, const unsigned room) override {
        return fill("getSSIServletInitParams", out, room);
    }
    int getAllResponseCharacterEncodings(char** out) override {
        // Fills the room the layer gives, and claims more.
        fill("getAllResponseCharacterEncodings", out, kTextRoom);
        // With filledTexts at 1500 this answers 1600 although only kTextRoom entries were written.
        // A caller that used the count as it stands would read entries nobody set.
        return filledTexts > int(kTextRoom) ? filledTexts + 100 : filledTexts;
    }
    int getParameterValues(const char* name, char**& out) override {
        return handOut(("getParameterValues(" + show(name) + ")").c_str(), out);
    }
    int getAllParameterNames(char**& out) override {
        return handOut("getAllParameterNames", out);
    }
    void setPathInfo(const char* a) override {
        record("setPathInfo(" + show(a) + ")");
    }
    void setScriptName(const char* a) override {
        record("setScriptName(" + show(a) + ")");
    }
    void setRequestVariable(const char* a, const char* b) override {
        record("setRequestVariable(" + show(a) + "," + show(b) + ")");
    }
    int isUserInRole(const char* role, int flag, const char* a, const char* b) override {
        return record("isUserInRole(" + show(role) + "," + std::to_string(flag) + "," + show(a) +
                      "," + show(b) + ")");
    }
    int isAuthRequired(const char* a, const char* b) override {
        return record("isAuthRequired(" + show(a) + "," + show(b) + ")");
    }
    int Authorize(const char* a, const char* b, const char* c) override {
        return record("Authorize(" + show(a) + "," + show(b) + "," + show(c) + ")");
    }
    int serviceRequest(const char* uri, int flag) override {
        return record("serviceRequest(" + show(uri) + "," + std::to_string(flag) + ")");
    }
    void setStatus(int status, const char* message) override {
        record("setStatus(" + std::to_string(status) + "," + show(message) + ")");
    }
    void setStatus(int status, const char* message, const char* body) override {
        // This overload has three parts in its record and the one above has two, so the recorded
        // text also tells which of the two the native chose.
        record("setStatus(" + std::to_string(status) + "," + show(message) + "," + show(body) +
               ")");
    }
    void setHeader(const char* a, const char* b) override {
        record("setHeader(" + show(a) + "," + show(b) + ")");
    }
    void addHeader(const char* a, const char* b) override {
        record("addHeader(" + show(a) + "," + show(b) + ")");
    }
    // Shared by read and readLine. Each call starts again at the first byte of input, so two reads
    // of 3 bytes both give "012". The length must not be negative, because it becomes the size of
    // the copy.
    int deliver(const char* op, char* buffer, int length) {
        record(std::string(op) + "(" + std::to_string(length) + ")");
        int n = std::min<int>(length, int(input.size()));
        std::memcpy(buffer, input.data(), size_t(n));
        // A number other than 0 replaces the answer but not the amount copied: with 1000 and a
        // length of 2, two bytes are written and 1000 is answered.
        return number != 0 ? number : n;
    }
    int read(char* buffer, int length) override {
        return deliver("read", buffer, length);
    }
    int readLine(char* buffer, int length) override {
        return deliver("readLine", buffer, length);
    }
    const char* getErrorMessage() override {
        // The call is recorded in both cases, so a test can tell a session that has no message
        // from a native that never asked for one.
        return noMessage ? (record("getErrorMessage"), nullptr) : text0("getErrorMessage");
    }
    int available(int flag) override {
        return record("available(" + std::to_string(flag) + ")");
    }
    int skip(int count) override {
        return record("skip(" + std::to_string(count) + ")");
    }
    int write(char* buffer, unsigned offset, unsigned length) override {
        // Reads from buffer + offset, so the recorded text shows whether the native passed the
        // right start as well as the right length.
        record("write(" + std::string(buffer + offset, length) + ")");
        return number != 0 ? number : int(length);
    }
    int ostream_canWrite(unsigned size) override {
        return record("ostream_canWrite(" + std::to_string(size) + ")");
    }
    void ostream_setSize(unsigned size) override {
        record("ostream_setSize(" + std::to_string(size) + ")");
    }
    void ostream_setFlushTimer(unsigned ms) override {
        record("ostream_setFlushTimer(" + std::to_string(ms) + ")");
    }

  private:
    // A deque, because adding at its end leaves the existing strings where they are. In a vector,
    // growth would move them and the pointers given out by text() could become invalid.
    std::deque<std::string> answers_;
};

// Records the server's calls; markServletURI keeps the entity and hands back the one before.
class RecordingServer : public VqServletServer {
  public:
    std::vector<std::string> calls;
    // The entity from the latest markServletURI, held as a plain pointer. This class never
    // releases it; it hands it back on the next call, and the native then has to deal with it.
    void* marked = nullptr;
    // 1 stands for an accepted pattern, whose entity goes into regexps. With 0 the entity is not
    // kept.
    int regexpAnswer = 1;
    // The record findServletURI gives out. The test owns it and must reset this field before the
    // record goes away.
    VqServlet* found = nullptr;

    const char* getServerInfo() override { return note("getServerInfo"); }
    const char* getServerName() override { return note("getServerName"); }
    const char* getMimeType(const char* name) override { return note("getMimeType", name); }
    const char* getClassCacheDir() override { return note("getClassCacheDir"); }
    const char* getSessionDataDir() override { return note("getSessionDataDir"); }
    int findServletURI(const char* a, char* b, char* c, VqServlet** servlet) override {
        // Recorded before the first letter of b is overwritten, so the entry shows the text as it
        // arrived. The last word tells whether the caller gave a place for the servlet record.
        calls.push_back("findServletURI(" + show(a) + "," + show(b) + "," + show(c) + "," +
                        (servlet ? "out" : "null") + ")");
        if (b != nullptr) b[0] = '#';  // the server may change its copies
        // Written only if the caller gave a place for it: findServletURI's native passes null
        // there, while findServletObj's passes an address.
        if (servlet != nullptr) *servlet = found;
        return 7;
    }
    void* markServletURI(const char* a, char* b, char* c, void* entity, const char* d,
                         const char* e) override {
        // The value of a reference differs from run to run, so it is reduced to "ref". The two
        // special values, 0 and -1, keep their own texts because the native must tell them apart.
        std::string value = entity == nullptr                                 ? "0"
                            : entity == reinterpret_cast<void*>(intptr_t(-1)) ? "-1"
                                                                              : "ref";
        calls.push_back("markServletURI(" + show(a) + "," + show(b) + "," + show(c) + "," + value +
                        "," + show(d) + "," + show(e) + ")");
        // The exchange follows the order of the calls: after marking 0, then -1, then a reference,
        // the third call hands back -1, which is no reference, and only a fourth call hands back
        // the reference.
        void* before = marked;
        marked = entity;
        return before;
    }
    int markRegexpURI(const char* pattern, void* entity) override {
        calls.push_back("markRegexpURI(" + show(pattern) + "," + (entity ? "ref" : "null") + ")");
        // Only accepted entities are kept here, and the test deletes their global references at
        // its end. A refused one stays with the native, which has to release it.
        if (regexpAnswer == 1) regexps.push_back(entity);
        return regexpAnswer;
    }
    int findRegexpURI(const char*, void**) override { return 0; }
    const char* getDocRoot(const char* a, const char* b) override {
        return note("getDocRoot", (show(a) + "," + show(b)).c_str());
    }
    char* getRealPath(const char* path) override {
        calls.push_back("getRealPath(" + show(path) + ")");
        // A fresh copy from the server's allocator that belongs to the caller, unlike the texts of
        // note(), which remain in this object.
        return INTsystem_strdup(("/real" + show(path)).c_str());
    }
    void log(int, char*, ...) override {}

    std::vector<void*> regexps;

  private:
    static std::string show(const char* a) { return a ? a : "null"; }
    const char* note(const char* op, const char* a = nullptr) {
        // Without an argument the record is the bare name, so "getServerInfo" has no brackets. A
        // null argument is recorded in the same way.
        std::string call = a ? std::string(op) + "(" + a + ")" : op;
        calls.push_back(call);
        answers_.push_back(a ? std::string(op) + ":" + a : op);
        return answers_.back().c_str();
    }
    std::deque<std::string> answers_;
};

const char kSessionClass[] = "com/marquil/server/http/servlet/VqServletSession";
const char kServerClass[] = "com/marquil/server/http/servlet/VqServletServer";

// A Java object of the class whose long field holds the address (0: no native object).
jobject javaObject(JNIEnv* env, const char* className, void* address) {
    jclass cls = vqtest::javaClass(env, className);
    // The constructor taking a long stores the address in the Java object, which does not own it.
    // The native object must therefore outlive every call made through the Java one.
    jobject object = env->NewObject(cls, env->GetMethodID(cls, "<init>", "(J)V"),
                                    jlong(reinterpret_cast<intptr_t>(address)));
    vqtest::noJavaException(env);
    env->DeleteLocalRef(cls);
    return object;
}

// Every session native with the operation it calls, in registration order.
struct SessionNative {
    const char* name;
    const char* signature;
    // Differs from the Java name for some natives: "readByte" ends in read, "internalRedirect" in
    // serviceRequest and "getServerNamePrivate" in getServerName.
    const char* operation;
};
// Several tests walk this table: the calls, the crossing of texts, the defaults and the exported
// names. A new native needs a row here, and the total in the last test has to grow with it.
const SessionNative kSessionNatives[] = {
    {"getHeader", "(Ljava/lang/String;)Ljava/lang/String;", "getHeader"},
    {"getAllHeaderNames", "()[Ljava/lang/String;", "getAllHeaderNames"},
    {"getAllResponseHeaders", "(Ljava/lang/String;)[Ljava/lang/String;", "getAllResponseHeaders"},
    {"getResponseHeader", "(Ljava/lang/String;)Ljava/lang/String;", "getResponseHeader"},
    {"getCgiVariable", "(Ljava/lang/String;)Ljava/lang/String;", "getCgiVariable"},
    {"getServerOption", "(Ljava/lang/String;)Ljava/lang/String;", "getServerOption"},
    {"getClientOption", "(Ljava/lang/String;)Ljava/lang/String;", "getClientOption"},
    {"getRequestVariable", "(Ljava/lang/String;)Ljava/lang/String;", "getRequestVariable"},
    {"setRequestVariable", "(Ljava/lang/String;Ljava/lang/String;)V", "setRequestVariable"},
    {"getRequestURI", "()Ljava/lang/String;", "getRequestURI"},
    {"getRequestURL", "()Ljava/lang/String;", "getRequestURL"},
    {"getMethodName", "()Ljava/lang/String;", "getMethodName"},
    {"getProtocol", "()Ljava/lang/String;", "getProtocol"},
    {"getServerNamePrivate", "()Ljava/lang/String;", "getServerName"},
    {"getServerPort", "()I", "getServerPort"},
    {"getParameter", "(Ljava/lang/String;)Ljava/lang/String;", "getParameter"},
    {"getParameterValues", "(Ljava/lang/String;)[Ljava/lang/String;", "getParameterValues"},
    {"getAllParameterNames", "()[Ljava/lang/String;", "getAllParameterNames"},
    {"getParameterBytes", "(Ljava/lang/String;)[B", "getParameter"},
    {"getParameterByteValues", "(Ljava/lang/String;)[[B", "getParameterValues"},
    {"getRealPath", "(Ljava/lang/String;)Ljava/lang/String;", "getRealPath"},
    {"getRequestPath", "()Ljava/lang/String;", "getRequestPath"},
    {"startResponsePrivate", "()Z", "startResponse"},
    {"setStatusPrivate", "(ILjava/lang/String;[B)V", "setStatus"},
    {"setHeaderPrivate", "(Ljava/lang/String;Ljava/lang/String;)V", "setHeader"},
    {"addHeaderPrivate", "(Ljava/lang/String;Ljava/lang/String;)V", "addHeader"},
    {"read", "([BII)I", "read"},
    {"readLine", "([BII)I", "readLine"},
    {"readByte", "()I", "read"},
    {"writePrivate", "([BII)I", "write"},
    {"writeBytePrivate", "(B)Z", "write"},
    {"getContentLength", "()I", "getContentLength"},
    {"getContentType", "()Ljava/lang/String;", "getContentType"},
    {"getRequestCharacterEncoding", "()Ljava/lang/String;", "getRequestCharacterEncoding"},
    {"getResponseCharacterEncoding", "()Ljava/lang/String;", "getResponseCharacterEncoding"},
    {"getAllResponseCharacterEncodings", "()[Ljava/lang/String;",
     "getAllResponseCharacterEncodings"},
    {"getRemoteAddr", "()Ljava/lang/String;", "getRemoteAddr"},
    {"getRemoteHost", "()Ljava/lang/String;", "getRemoteHost"},
    {"getAuthType", "()Ljava/lang/String;", "getAuthType"},
    {"getRemoteUser", "()Ljava/lang/String;", "getRemoteUser"},
    {"getObjectType", "()Ljava/lang/String;", "getObjectType"},
    {"getPathTranslated", "()Ljava/lang/String;", "getPathTranslated"},
    {"getServletPath", "()Ljava/lang/String;", "getServletPath"},
    {"getPathInfo", "()Ljava/lang/String;", "getPathInfo"},
    {"setPathInfo", "(Ljava/lang/String;)V", "setPathInfo"},
    {"setScriptName", "(Ljava/lang/String;)V", "setScriptName"},
    {"getQueryString", "()Ljava/lang/String;", "getQueryString"},
    {"internalRedirect", "(Ljava/lang/String;Z)Z", "serviceRequest"},
    {"isInternalRequest", "()Z", "isInternalRequest"},
    {"ostream_canWrite", "(I)Z", "ostream_canWrite"},
    {"ostream_reset", "()V", "ostream_reset"},
    {"ostream_wasFlushed", "()Z", "ostream_wasFlushed"},
    {"ostream_flush", "()V", "ostream_flush"},
    {"ostream_getSize", "()I", "ostream_getSize"},
    {"ostream_setSize", "(I)V", "ostream_setSize"},
    {"ostream_setFlushTimer", "(I)V", "ostream_setFlushTimer"},
    {"isUserInRole", "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;)Z", "isUserInRole"},
    {"isAuthRequired", "(Ljava/lang/String;Ljava/lang/String;)Z", "isAuthRequired"},
    {"Authorize", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z", "Authorize"},
    {"isSSIRequest", "()Z", "isSSIRequest"},
    {"getSSIServletName", "()Ljava/lang/String;", "getSSIServletName"},
    {"getSSIServletCode", "()Ljava/lang/String;", "getSSIServletCode"},
    {"getSSIServletCodebase", "()Ljava/lang/String;", "getSSIServletCodebase"},
    {"getSSIServletInitParams", "()[Ljava/lang/String;", "getSSIServletInitParams"},
    {"isSecure", "()Z", "isSecure"},
    {"available", "(I)I", "available"},
    {"getErrorMessage", "()Ljava/lang/String;", "getErrorMessage"},
    {"getOrigReqStatusMsg", "()Ljava/lang/String;", "getOrigReqStatusMsg"},
    {"getOrigReqUri", "()Ljava/lang/String;", "getOrigReqUri"},
    {"getLocation", "(Ljava/lang/String;)Ljava/lang/String;", "getLocation"},
    {"skip", "(I)Z", "skip"},
};

// The natives whose texts are what the client sent: no U+0000 the server wrote as C0 80 is in
// them, so C0 80 there is an overlong form and the text is read as ISO-8859-1.
const char* const kReceivedTextNatives[] = {"getHeader",      "getAllHeaderNames",
                                            "getCgiVariable", "getRequestURI",
                                            "getRequestURL",  "getMethodName",
                                            "getProtocol",    "getQueryString",
                                            "getContentType", "getRemoteAddr",
                                            "getRemoteHost",  "getAuthType",
                                            "getRemoteUser",  "getRequestCharacterEncoding",
                                            "getOrigReqUri"};

// Takes the Java name of the native, not its operation. A native that is not in the list, such as
// getParameter, has its C0 80 read as U+0000.
bool handsReceivedText(const char* native) {
    for (const char* name : kReceivedTextNatives)
        if (std::strcmp(name, native) == 0) return true;
    return false;
}

// Each byte as the character of that code (ISO-8859-1), in UTF-8.
std::string latin1Utf8(const std::string& bytes) {
    std::string out;
    // The bytes are taken as unsigned. With a signed char, every byte from 0x80 up would be
    // negative, pass the test below and be copied unchanged.
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += char(c);
        } else {
            // The code's upper two bits go into the first byte and its lower six into the second.
            // 0xE9 gives C3 A9, and the pair C0 80 gives C3 80 C2 80.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// What a call of a native gave: its kind and value as text ("null" for a null object).
struct Result {
    char kind;  // 'L' object, 'I' int, 'Z' boolean, 'V' none
    std::string text;
};

// Calls a method of the object with plain arguments made from its signature: Strings "a\u00e9"
// (or the text given), ints 3, booleans true, bytes 7 and byte arrays of 16 bytes.
Result callWithPlainArguments(JNIEnv* env, jobject object, const char* name, const char* signature,
                              const std::u16string* text = nullptr) {
    jclass cls = env->GetObjectClass(object);
    jmethodID method = env->GetMethodID(cls, name, signature);
    env->DeleteLocalRef(cls);
    EXPECT_NE(method, nullptr) << name;
    if (method == nullptr) return {'V', ""};
    // Everything created for this one call, arguments and result alike, lives in this frame.
    // Walking the whole table therefore does not use up the test's own frame.
    if (env->PushLocalFrame(16) != 0) return {'V', ""};
    std::vector<jvalue> args;
    // Starts after the opening bracket and reads one type per step until the closing one. For
    // "([BII)I" the steps are a byte array, an int and an int.
    const char* p = signature + 1;
    while (*p != ')') {
        jvalue v{};
        if (*p == 'L') {
            // NewString takes a length and UTF-16 units, so U+0000 and lone surrogates get into
            // the Java String unchanged. The default text needs neither and goes through
            // NewStringUTF.
            v.l = text == nullptr ? env->NewStringUTF("a\xc3\xa9")
                                  : env->NewString(reinterpret_cast<const jchar*>(text->data()),
                                                   jsize(text->size()));
            // Jumps past the whole class name to the next type. Objects are given as Strings
            // whatever the class, so this fits only signatures whose object arguments are Strings.
            p = std::strchr(p, ';') + 1;
        } else if (*p == '[') {
            // The array arguments in these tables are all "[B", hence the step of two characters.
            // With 16 bytes, the plain offset 3 and length 3 lie inside, as 3 + 3 is 6, so the
            // natives do not refuse the range.
            v.l = env->NewByteArray(16);
            p += 2;
        } else {
            if (*p == 'I') v.i = 3;
            if (*p == 'Z') v.z = JNI_TRUE;
            if (*p == 'B') v.b = 7;
            ++p;
        }
        args.push_back(v);
    }
    // p stands on the closing bracket, so the next character is the return type. An array is an
    // object too, so '[' is treated as 'L'.
    Result r{p[1] == '[' ? 'L' : p[1], ""};
    jobject result = nullptr;
    switch (r.kind) {
        case 'L':
            result = env->CallObjectMethodA(object, method, args.data());
            vqtest::noJavaException(env);
            // Only Strings are turned into text. Any other object, such as an array, gives just
            // "object", so its contents have to be checked elsewhere.
            r.text = result == nullptr ? "null"
                     : env->IsInstanceOf(result, env->FindClass("java/lang/String"))
                         ? utf8(env, static_cast<jstring>(result))
                         : "object";
            break;
        case 'I':
            r.text = std::to_string(env->CallIntMethodA(object, method, args.data()));
            vqtest::noJavaException(env);
            break;
        case 'Z':
            r.text = env->CallBooleanMethodA(object, method, args.data()) ? "true" : "false";
            vqtest::noJavaException(env);
            break;
        default:
            env->CallVoidMethodA(object, method, args.data());
            vqtest::noJavaException(env);
    }
    // r.text is already a copy in C++ memory, so the result and the arguments can go here with the
    // frame.
    env->PopLocalFrame(nullptr);
    // The depth must be back at 0 after each native. A native that raises it and returns without
    // lowering it is reported here by its name.
    EXPECT_EQ(VqJavaUtil::cbDepth(), 0) << name;
    return r;
}

// gtest builds a new fixture for each test, so both recorders start with empty lists and default
// answers. The Java objects hold the addresses of session_ and server_, which live until the test
// is over.
class ServletLayerJvmTest : public ::testing::Test {
  protected:
    void SetUp() override {
        env_ = vqtest::jvmEnv();
        ASSERT_NE(env_, nullptr);
        // The test's own references live in a frame of their own, released at the end.
        ASSERT_EQ(env_->PushLocalFrame(2048), 0);
        jclass session = vqtest::javaClass(env_, kSessionClass);
        jclass server = vqtest::javaClass(env_, kServerClass);
        // The natives have to be registered before a test calls them; 0 means that registration
        // succeeded. A failure here ends SetUp and the test body does not run.
        ASSERT_EQ(VqServletSession::registerJavaNatives(env_, session), 0);
        ASSERT_EQ(VqServletServer::registerJavaNatives(env_, server), 0);
        sessionObject_ = javaObject(env_, kSessionClass, &session_);
        serverObject_ = javaObject(env_, kServerClass, &server_);
    }

    void TearDown() override {
        // TearDown also runs when SetUp stopped early, so env_ may still be null. Popping the
        // frame releases every local reference the test left behind.
        if (env_ != nullptr) env_->PopLocalFrame(nullptr);
    }

    // Calls that check for an exception at once, as -Xcheck:jni requires before any further call.
    template <class... A>
    jint intCall(jobject o, jmethodID m, A... a) {
        // The arguments pass through C varargs, where the compiler cannot compare them with the
        // method's signature. Each must already have the type that the signature of m names.
        jint r = env_->CallIntMethod(o, m, a...);
        vqtest::noJavaException(env_);
        return r;
    }
    template <class... A>
    bool boolCall(jobject o, jmethodID m, A... a) {
        bool r = env_->CallBooleanMethod(o, m, a...);
        vqtest::noJavaException(env_);
        return r;
    }
    template <class... A>
    jobject objCall(jobject o, jmethodID m, A... a) {
        jobject r = env_->CallObjectMethod(o, m, a...);
        vqtest::noJavaException(env_);
        return r;
    }
    template <class... A>
    void voidCall(jobject o, jmethodID m, A... a) {
        env_->CallVoidMethod(o, m, a...);
        vqtest::noJavaException(env_);
    }
    template <class... A>
    jobject newObject(jclass c, jmethodID m, A... a) {
        jobject r = env_->NewObject(c, m, a...);
        vqtest::noJavaException(env_);
        return r;
    }

    // Looks the method up by name and signature on each call and passes the remaining arguments on
    // as they are, so their number and types must fit the signature.
    std::string callString(jobject object, const char* name, const char* signature, ...) {
        jclass cls = env_->GetObjectClass(object);
        jmethodID method = env_->GetMethodID(cls, name, signature);
        va_list args;
        va_start(args, signature);
        auto text = static_cast<jstring>(env_->CallObjectMethodV(object, method, args));
        va_end(args);
        vqtest::noJavaException(env_);
        return utf8(env_, text);
    }

    // The length and elements of a String[] or byte[][] (each as text).
    std::vector<std::string> elements(jobject array) {
        // The array must not be null, since its length is read without a check. Callers that
        // expect null compare the result directly instead of coming here.
        std::vector<std::string> out;
        auto a = static_cast<jobjectArray>(array);
        jclass stringClass = env_->FindClass("java/lang/String");
        for (jsize i = 0; i < env_->GetArrayLength(a); ++i) {
            jobject e = env_->GetObjectArrayElement(a, i);
            if (env_->IsInstanceOf(e, stringClass)) {
                out.push_back(utf8(env_, static_cast<jstring>(e)));
            } else {
                // Whatever is not a String is taken to be a byte[], and its bytes are copied as
                // they are, without any conversion of characters.
                auto bytes = static_cast<jbyteArray>(e);
                std::string text(size_t(env_->GetArrayLength(bytes)), '\0');
                env_->GetByteArrayRegion(bytes, 0, jsize(text.size()),
                                         reinterpret_cast<jbyte*>(&text[0]));
                out.push_back(text);
            }
            // Released on each turn, so that an array of 1024 texts does not leave 1024 references
            // in the test's frame.
            env_->DeleteLocalRef(e);
        }
        env_->DeleteLocalRef(stringClass);
        return out;
    }

    JNIEnv* env_ = nullptr;
    RecordingSession session_;
    RecordingServer server_;
    jobject sessionObject_ = nullptr;
    jobject serverObject_ = nullptr;
};

TEST_F(ServletLayerJvmTest, EveryNativeCallsItsOperation) {
    for (const auto& n : kSessionNatives) {
        // Cleared for each native, so the size check below proves that the native called exactly
        // one operation, neither none nor two.
        session_.calls.clear();
        callWithPlainArguments(env_, sessionObject_, n.name, n.signature);
        ASSERT_EQ(session_.calls.size(), 1u) << n.name;
        const std::string& call = session_.calls[0];
        // Cuts the record at its first bracket of either kind: "getAllHeaderNames[1024]" and
        // "available(3)" become bare names. A record without brackets stays whole.
        EXPECT_EQ(call.substr(0, call.find_first_of("([")), n.operation) << n.name;
    }
    // Texts go in as modified UTF-8 and come back as the session's bytes read as UTF-8.
    EXPECT_EQ(callString(sessionObject_, "getHeader", "(Ljava/lang/String;)Ljava/lang/String;",
                         vqtest::javaString(env_, "Accept-caf\xc3\xa9")),
              "getHeader:Accept-caf\xc3\xa9");
    EXPECT_EQ(callString(sessionObject_, "getServerNamePrivate", "()Ljava/lang/String;"),
              "getServerName");
    // A Java null must reach the session as a null pointer and not as an empty text; text1 then
    // writes it out as "null".
    EXPECT_EQ(
        callString(sessionObject_, "getHeader", "(Ljava/lang/String;)Ljava/lang/String;", nullptr),
        "getHeader:null");
}

// Python's UTF-8 of each text, read from UTF-16 with errors="replace": what Java hands over.
std::vector<std::string> pythonUtf8(const std::vector<std::u16string>& texts) {
    // Takes the expected bytes from a second implementation, so the layer is not checked against
    // its own conversion. The texts pass as hex, which keeps U+0000 and surrogates out of the
    // command line. Their memory is read as little-endian, so the host has to be little-endian as
    // well.
    std::string args;
    for (const auto& t : texts)
        args +=
            " " + vqtest::hex(std::string(reinterpret_cast<const char*>(t.data()), 2 * t.size()));
    // Prints one line of hex for each text in the order given, so the result can be indexed like
    // the input. "replace" turns each lone surrogate into U+FFFD, which is EF BF BD in UTF-8.
    const std::string out = vqtest::capture(
        VQ_PYTHON " -c " +
        vqtest::quote("import sys\nfor a in sys.argv[1:]:\n  print(bytes.fromhex(a).decode("
                      "'utf-16-le', 'replace').encode('utf-8').hex())") +
        args);
    std::vector<std::string> utf8;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::string bytes;
        // Reads two hex digits as one byte, so "c3a9" gives the bytes C3 and A9.
        for (size_t i = 0; i + 1 < line.size(); i += 2)
            bytes += char(std::stoi(line.substr(i, 2), nullptr, 16));
        utf8.push_back(bytes);
    }
    return utf8;
}

TEST_F(ServletLayerJvmTest, TextsCrossAsUtf8BothWays) {
    // Between '#' marks: beyond U+FFFF, U+0000, lone and reversed surrogates, plain BMP text.
    const std::vector<std::u16string> texts = {
        u"#\U0001F600#", u"#a\U0010FFFFz#", std::u16string(u"#x\0y#", 5), u"#\xD800#", u"#\xDC00#",
        u"#a\xD83Dz#",   u"#\xDE00\xD83D#", u"#caf\u00e9 \u20ac#"};
    const std::vector<std::string> utf8 = pythonUtf8(texts);
    // The loop below pairs texts and expectations by index, so a Python run that failed or gave
    // fewer lines must stop the test here.
    ASSERT_EQ(utf8.size(), texts.size());
    for (size_t k = 0; k < texts.size(); ++k) {
        // The server's text: U+0000 as C0 80, so that it stays one C string.
        std::string native;
        // Only the U+0000 case changes: "#x", U+0000, "y#" becomes 23 78 C0 80 79 23. For the
        // other texts native equals utf8[k], which the overlong check below relies on.
        for (char c : utf8[k]) native += c == '\0' ? std::string("\xC0\x80") : std::string(1, c);
        SCOPED_TRACE(vqtest::hex(native));
        for (const auto& n : kSessionNatives) {
            // Each object argument of a session native is a String.
            const char* end = std::strchr(n.signature, ')');
            // Counts the capital L before the closing bracket. "java/lang/String" contains none,
            // so each String argument counts once, and the byte array of setStatusPrivate does not
            // count.
            const long strings = std::count(n.signature, end, 'L');
            if (strings == 0) continue;
            session_.calls.clear();
            const Result r =
                callWithPlainArguments(env_, sessionObject_, n.name, n.signature, &texts[k]);
            ASSERT_EQ(session_.calls.size(), 1u) << n.name;
            // Every String argument reached the session as the server's text.
            int seen = 0;
            // The '#' at both ends belongs to the search text, so an argument that was cut short,
            // or had anything added next to a mark, is not counted as found.
            for (size_t at = session_.calls[0].find(native); at != std::string::npos;
                 at = session_.calls[0].find(native, at + 1))
                ++seen;
            EXPECT_EQ(seen, strings) << n.name << " " << vqtest::hex(session_.calls[0]);
            // A text answer made of the argument comes back as the same String, unless it stands
            // for what the client sent: then the server's own U+0000 cannot be in it.
            const std::string answer = std::string(n.operation) + ":" + utf8[k];
            // Natives that return arrays, ints, booleans or nothing are left out here; for them
            // only the arguments are checked.
            if (std::strcmp(end, ")Ljava/lang/String;") == 0) {
                // native differs from utf8[k] only when the text contains U+0000. Of the natives
                // with a String argument and a String answer, this then applies to getHeader and
                // getCgiVariable.
                const bool overlong = handsReceivedText(n.name) && native != utf8[k];
                // For the text with U+0000, getHeader must give C0 80 as the two characters U+00C0
                // and U+0080, while getParameter must give U+0000 again.
                EXPECT_EQ(r.text,
                          overlong ? latin1Utf8(std::string(n.operation) + ":" + native) : answer)
                    << n.name;
            }
        }
        const std::u16string& t = texts[k];
        jstring text = env_->NewString(reinterpret_cast<const jchar*>(t.data()), jsize(t.size()));
        EXPECT_EQ(callString(serverObject_, "getMimeType", "(Ljava/lang/String;)Ljava/lang/String;",
                             text),
                  "getMimeType:" + utf8[k]);
        EXPECT_EQ(callString(serverObject_, "getRealPath", "(Ljava/lang/String;)Ljava/lang/String;",
                             text),
                  "/real" + utf8[k]);
        // Checks the way in separately from the answer: the server must have received C0 80 for
        // U+0000, or its C string would have ended there.
        EXPECT_EQ(server_.calls.back(), "getRealPath(" + native + ")");
        env_->DeleteLocalRef(text);
    }
}

TEST_F(ServletLayerJvmTest, BooleansAreTheLowByteAndDefaultsHoldWithoutASession) {
    // 0x100 has a low byte of 0; isAuthRequired is any non-zero value, Authorize only 1.
    struct {
        int number;
        const char* name;
        const char* signature;
        const char* expected;
    } const cases[] = {
        {0x100, "isSecure", "()Z", "false"},
        {0x101, "isSecure", "()Z", "true"},
        {0x100, "internalRedirect", "(Ljava/lang/String;Z)Z", "false"},
        {0x100, "isUserInRole", "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;)Z",
         "false"},
        {0x100, "isAuthRequired", "(Ljava/lang/String;Ljava/lang/String;)Z", "true"},
        {0, "isAuthRequired", "(Ljava/lang/String;Ljava/lang/String;)Z", "false"},
        {1, "Authorize", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z", "true"},
        {2, "Authorize", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z", "false"},
        {0x201, "skip", "(I)Z", "true"},
        {-5, "available", "(I)I", "-5"},
        {65536, "getContentLength", "()I", "65536"},
    };
    // The same native appears with different numbers to fix its rule. 0x201 makes skip true
    // because its low byte is 1, while 2 makes Authorize false because only 1 will do. The int
    // natives hand the number on unchanged, negative ones included.
    for (const auto& c : cases) {
        session_.number = c.number;
        EXPECT_EQ(callWithPlainArguments(env_, sessionObject_, c.name, c.signature).text,
                  c.expected)
            << c.name << " " << c.number;
    }

    // Without a native object nothing is called and every native gives its default.
    jobject empty = javaObject(env_, kSessionClass, nullptr);
    // The cases above have left entries behind. The list has to be empty now for the final check
    // to prove that no native reached a session.
    session_.calls.clear();
    for (const auto& n : kSessionNatives) {
        Result r = callWithPlainArguments(env_, empty, n.name, n.signature);
        // The general defaults by kind of result; the names below are the exceptions to them.
        std::string expected = r.kind == 'L' ? "null" : r.kind == 'I' ? "0" : "false";
        const std::string name = n.name;
        if (name == "getErrorMessage") expected = "Unknown message";
        // Without a session the answer is that authentication is required, while Authorize and
        // isUserInRole stay false. Both choices refuse access when nothing is known.
        if (name == "isAuthRequired") expected = "true";
        if (name == "read" || name == "readLine" || name == "readByte" || name == "available")
            expected = "-1";
        // A void native has no result to compare. That it called nothing is covered by the check
        // after the loop.
        if (r.kind == 'V') continue;
        EXPECT_EQ(r.text, expected) << name;
    }
    EXPECT_TRUE(session_.calls.empty());
    // A session without a message gives the same text.
    session_.noMessage = true;
    EXPECT_EQ(callString(sessionObject_, "getErrorMessage", "()Ljava/lang/String;"),
              "Unknown message");
    // Unlike the case without a native object, the session was asked here, and its null answer was
    // then replaced by the default text.
    EXPECT_EQ(session_.calls.back(), "getErrorMessage");
}

TEST_F(ServletLayerJvmTest, ArraysOfTextsAndBytes) {
    // Without arg the method is called with no arguments, so the signature given must then have
    // none. The result is a local reference that stays until TearDown.
    auto call = [&](const char* name, const char* signature, const char* arg = nullptr) {
        jclass cls = env_->GetObjectClass(sessionObject_);
        jmethodID m = env_->GetMethodID(cls, name, signature);
        jobject r = arg ? objCall(sessionObject_, m, vqtest::javaString(env_, arg))
                        : objCall(sessionObject_, m);
        vqtest::noJavaException(env_);
        return r;
    };
    // Nothing filled: an empty array for the header names, null for the SSI parameters.
    session_.filledTexts = 0;
    jobject names = call("getAllHeaderNames", "()[Ljava/lang/String;");
    // An empty array and null are different answers to the Java caller: the header names must give
    // an array even when there are none.
    ASSERT_NE(names, nullptr);
    EXPECT_TRUE(elements(names).empty());
    EXPECT_EQ(call("getSSIServletInitParams", "()[Ljava/lang/String;"), nullptr);
    // Although the result was null, the session was asked, and with a room of 1024 entries.
    EXPECT_EQ(session_.calls.back(), "getSSIServletInitParams[1024]");

    session_.filledTexts = 3;
    EXPECT_EQ(elements(call("getAllHeaderNames", "()[Ljava/lang/String;")),
              (std::vector<std::string>{"getAllHeaderNames0", "getAllHeaderNames1",
                                        "getAllHeaderNames2"}));
    EXPECT_EQ(session_.calls.back(), "getAllHeaderNames[1024]");
    EXPECT_EQ(elements(call("getAllResponseHeaders", "(Ljava/lang/String;)[Ljava/lang/String;",
                            "Set-Cookie"))
                  .size(),
              3u);
    EXPECT_EQ(elements(call("getSSIServletInitParams", "()[Ljava/lang/String;")).size(), 3u);

    // A count beyond the room is cut to it.
    session_.filledTexts = 1500;
    std::vector<std::string> encodings =
        elements(call("getAllResponseCharacterEncodings", "()[Ljava/lang/String;"));
    // The session claimed 1600 texts here. The array must end at the 1024 that were written, and
    // its last text must be number 1023.
    ASSERT_EQ(encodings.size(), 1024u);
    EXPECT_EQ(encodings[1023], "getAllResponseCharacterEncodings1023");

    // Arrays the session hands out (freed after conversion), as texts and as bytes.
    const std::vector<std::string> values{"one", "caf\xc3\xa9"};
    EXPECT_EQ(elements(call("getParameterValues", "(Ljava/lang/String;)[Ljava/lang/String;", "p")),
              values);
    // The same values as byte arrays keep the session's own bytes, so the second one is 5 bytes
    // long with C3 A9 at its end.
    EXPECT_EQ(elements(call("getParameterByteValues", "(Ljava/lang/String;)[[B", "p")), values);
    EXPECT_EQ(elements(call("getAllParameterNames", "()[Ljava/lang/String;")), values);
    // The session now answers 0 and sets no array. The Java side must get null here, not an empty
    // array as with the header names.
    session_.handOutArrays = false;
    EXPECT_EQ(call("getParameterValues", "(Ljava/lang/String;)[Ljava/lang/String;", "p"), nullptr);
    EXPECT_EQ(call("getAllParameterNames", "()[Ljava/lang/String;"), nullptr);

    auto bytes = static_cast<jbyteArray>(call("getParameterBytes", "(Ljava/lang/String;)[B", "q"));
    ASSERT_NE(bytes, nullptr);
    // "getParameter:q" has 14 bytes, so the array must have 14 too, without the NUL that ends the
    // C string.
    EXPECT_EQ(env_->GetArrayLength(bytes), jsize(std::strlen("getParameter:q")));
}

TEST_F(ServletLayerJvmTest, ByteRangesOutsideTheArrayNeverReachTheSession) {
    jclass cls = env_->GetObjectClass(sessionObject_);
    jmethodID read = env_->GetMethodID(cls, "read", "([BII)I");
    jmethodID readLine = env_->GetMethodID(cls, "readLine", "([BII)I");
    jmethodID write = env_->GetMethodID(cls, "writePrivate", "([BII)I");
    jbyteArray array = vqtest::javaBytes(env_, "ABCDEFGHIJKLMNO");  // 15 bytes
    struct {
        // In order: an end past the array (10 + 10 is more than 15), a negative offset, a negative
        // length, a sum that does not fit into 32 bits, and an empty range that starts beyond the
        // end. The fourth would pass a check that adds the two as ints and wraps round.
        jint offset, length;
    } const outside[] = {{10, 10}, {-1, 5}, {0, -1}, {INT32_MAX, 2}, {16, 0}};
    for (const auto& r : outside) {
        session_.calls.clear();
        // A refused range gives -1 when reading but 0 when writing, and no Java exception may be
        // pending afterwards, as intCall checks.
        EXPECT_EQ(intCall(sessionObject_, read, array, r.offset, r.length), -1);
        EXPECT_EQ(intCall(sessionObject_, readLine, array, r.offset, r.length), -1);
        EXPECT_EQ(intCall(sessionObject_, write, array, r.offset, r.length), 0);
        EXPECT_TRUE(session_.calls.empty()) << r.offset << "," << r.length;
    }
    // Inside: read fills only the range; write passes the range.
    EXPECT_EQ(intCall(sessionObject_, read, array, 10, 5), 5);
    // Fills places 2 to 4 with "012", since the session delivers its input from the start on each
    // call.
    EXPECT_EQ(intCall(sessionObject_, readLine, array, 2, 3), 3);
    // Sends places 4 to 9. Place 4 already holds the "2" of the readLine above, which is why the
    // record starts with 2 and not with E.
    EXPECT_EQ(intCall(sessionObject_, write, array, 4, 6), 6);
    EXPECT_EQ(session_.calls.back(), "write(2FGHIJ)");
    std::string now(15, '\0');
    env_->GetByteArrayRegion(array, 0, 15, reinterpret_cast<jbyte*>(&now[0]));
    // "AB" is untouched, "012" comes from readLine, "FGHIJ" is untouched and "01234" comes from
    // read. A native that wrote back more than its range would change the letters.
    EXPECT_EQ(now, "AB012FGHIJ01234");
    // A session answering more than it was asked for fills no more than the range.
    session_.number = 1000;
    // The session's count comes back to Java as it is, but only the two bytes of the range may be
    // copied: "AB" becomes "01" and the rest stays.
    EXPECT_EQ(intCall(sessionObject_, read, array, 0, 2), 1000);
    env_->GetByteArrayRegion(array, 0, 15, reinterpret_cast<jbyte*>(&now[0]));
    EXPECT_EQ(now, "01012FGHIJ01234");
    vqtest::noJavaException(env_);

    // The status body arrives as a NUL-terminated text; no array gives null.
    jmethodID status = env_->GetMethodID(cls, "setStatusPrivate", "(ILjava/lang/String;[B)V");
    // The Java array holds just the four bytes of "gone". The session reads the body as a C
    // string, so the text recorded proves that the end was put in the right place.
    voidCall(sessionObject_, status, 404, vqtest::javaString(env_, "Not Found"),
             vqtest::javaBytes(env_, "gone"));
    EXPECT_EQ(session_.calls.back(), "setStatus(404,Not Found,gone)");
    voidCall(sessionObject_, status, 204, nullptr, nullptr);
    EXPECT_EQ(session_.calls.back(), "setStatus(204,null,null)");
    jmethodID one = env_->GetMethodID(cls, "writeBytePrivate", "(B)Z");
    // Back to 0, so that write answers the real length again: 1 for a single byte, which the
    // native reports as true.
    session_.number = 0;
    EXPECT_TRUE(boolCall(sessionObject_, one, jbyte('Z')));
    EXPECT_EQ(session_.calls.back(), "write(Z)");
    vqtest::noJavaException(env_);
}

TEST_F(ServletLayerJvmTest, ServerNativesAndTheEntitiesTheyHold) {
    const struct {
        const char* name;
        const char* signature;
        const char* expected;
        const char* call;
    } texts[] = {
        {"getServerInfo", "()Ljava/lang/String;", "getServerInfo", "getServerInfo"},
        {"getServerName", "()Ljava/lang/String;", "getServerName", "getServerName"},
        {"getMimeType", "(Ljava/lang/String;)Ljava/lang/String;", "getMimeType:a\xc3\xa9",
         "getMimeType(a\xc3\xa9)"},
        {"getClassCacheDir", "()Ljava/lang/String;", "getClassCacheDir", "getClassCacheDir"},
        {"getSessionDataDir", "()Ljava/lang/String;", "getSessionDataDir", "getSessionDataDir"},
        {"getDocRoot", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
         "getDocRoot:a\xc3\xa9,a\xc3\xa9", "getDocRoot(a\xc3\xa9,a\xc3\xa9)"},
        {"getRealPath", "(Ljava/lang/String;)Ljava/lang/String;", "/reala\xc3\xa9",
         "getRealPath(a\xc3\xa9)"},
        {"findServletURI", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I", "7",
         "findServletURI(a\xc3\xa9,a\xc3\xa9,a\xc3\xa9,null)"},
        {"markRegexpURI", "(Ljava/lang/String;)I", "1", "markRegexpURI(a\xc3\xa9,ref)"},
    };
    for (const auto& t : texts) {
        // The record of findServletURI ends in "null" because this native asks only for the
        // number. The markRegexpURI row leaves one accepted reference in server_.regexps, which is
        // deleted at the end of this test.
        EXPECT_EQ(callWithPlainArguments(env_, serverObject_, t.name, t.signature).text, t.expected)
            << t.name;
        EXPECT_EQ(server_.calls.back(), t.call);
    }
    jobject none = javaObject(env_, kServerClass, nullptr);
    server_.calls.clear();
    for (const auto& t : texts) {
        Result r = callWithPlainArguments(env_, none, t.name, t.signature);
        // The rows of this table return either an object or an int, so null and 0 are the only two
        // defaults to expect.
        EXPECT_EQ(r.text, r.kind == 'L' ? "null" : "0") << t.name;
    }
    EXPECT_TRUE(server_.calls.empty());

    jclass cls = env_->GetObjectClass(serverObject_);
    jmethodID mark = env_->GetMethodID(
        cls, "markServletURI",
        "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ZLjava/lang/Object;Ljava/lang/"
        "String;Ljava/lang/String;)V");
    jmethodID findObj = env_->GetMethodID(
        cls, "findServletObj",
        "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/Object;");
    jclass objectClass = env_->FindClass("java/lang/Object");
    jclass weakClass = env_->FindClass("java/lang/ref/WeakReference");
    jmethodID weakInit = env_->GetMethodID(weakClass, "<init>", "(Ljava/lang/Object;)V");
    jmethodID weakGet = env_->GetMethodID(weakClass, "get", "()Ljava/lang/Object;");
    jclass systemClass = env_->FindClass("java/lang/System");
    jmethodID gc = env_->GetStaticMethodID(systemClass, "gc", "()V");
    // Asks for a collection and then looks whether the weak reference was cleared. The answer
    // means something only when the test itself holds no strong reference to the object.
    auto collected = [&](jobject weak) {
        env_->CallStaticVoidMethod(systemClass, gc);
        vqtest::noJavaException(env_);
        jobject still = objCall(weak, weakGet);
        bool gone = still == nullptr;
        // get() has just made a new strong reference. Left in place, it would keep the object
        // alive and spoil the next check.
        env_->DeleteLocalRef(still);
        return gone;
    };
    jstring uri = vqtest::javaString(env_, "/servlet/x");
    jstring host = vqtest::javaString(env_, "host");

    // false passes 0 whatever the entity; true with null passes -1.
    jobject first = env_->AllocObject(objectClass);
    voidCall(serverObject_, mark, uri, host, nullptr, JNI_FALSE, first, nullptr, nullptr);
    EXPECT_EQ(server_.calls.back(), "markServletURI(/servlet/x,host,null,0,null,null)");
    voidCall(serverObject_, mark, uri, host, nullptr, JNI_TRUE, nullptr, nullptr, nullptr);
    EXPECT_EQ(server_.calls.back(), "markServletURI(/servlet/x,host,null,-1,null,null)");

    // A marked entity is held until the server hands it back as replaced.
    jobject weakFirst = newObject(weakClass, weakInit, first);
    // The server hands back the -1 of the call before as the replaced entity. It is no reference,
    // so the native must not release it as one.
    voidCall(serverObject_, mark, uri, host, nullptr, JNI_TRUE, first,
             vqtest::javaString(env_, "/p"), vqtest::javaString(env_, "/b"));
    EXPECT_EQ(server_.calls.back(), "markServletURI(/servlet/x,host,null,ref,/p,/b)");
    // Stands for the server's own record of the servlet and carries the reference the native has
    // just passed in. findServletObj has to turn it back into the Java object.
    VqServlet servlet("/p", "/b", server_.marked);
    server_.found = &servlet;
    jobject foundObject = objCall(serverObject_, findObj, uri, host, nullptr);
    EXPECT_TRUE(env_->IsSameObject(foundObject, first));
    EXPECT_EQ(server_.calls.back(), "findServletURI(/servlet/x,host,null,out)");
    // Both local references go before the check, so that only the reference held by the server can
    // keep the object alive.
    env_->DeleteLocalRef(foundObject);
    env_->DeleteLocalRef(first);
    // The record is a local variable of this test, so the server stops pointing to it once the
    // lookup is done.
    server_.found = nullptr;
    EXPECT_FALSE(collected(weakFirst));
    voidCall(serverObject_, mark, uri, host, nullptr, JNI_FALSE, nullptr, nullptr,
             nullptr);  // hands back the first entity
    // The server handed the reference back as replaced, and the native has to delete it. If it did
    // not, the object would stay alive until the JVM ends.
    EXPECT_TRUE(collected(weakFirst));

    // A refused pattern's reference is released; an accepted one is kept.
    jmethodID regexp = env_->GetMethodID(cls, "markRegexpURI", "(Ljava/lang/String;)I");
    jstring refused = env_->NewStringUTF("/refused/.*");
    jobject weakRefused = newObject(weakClass, weakInit, refused);
    // The server now answers 0 and does not keep the reference it is given, so the native is the
    // only one left that can release it.
    server_.regexpAnswer = 0;
    EXPECT_EQ(intCall(serverObject_, regexp, refused), 0);
    env_->DeleteLocalRef(refused);
    // A reference that the native had made for the pattern and not released would still hold the
    // String here.
    EXPECT_TRUE(collected(weakRefused));
    vqtest::noJavaException(env_);
    // Global references are not tied to the test's frame, so the one accepted in the table loop
    // above has to be deleted by hand.
    for (void* kept : server_.regexps) env_->DeleteGlobalRef(static_cast<jobject>(kept));

    // The server's copies of its keys are its own: the JVM's text stays as it was.
    EXPECT_EQ(utf8(env_, host), "host");
    EXPECT_EQ(VqJavaUtil::cbDepth(), 0);
}

TEST_F(ServletLayerJvmTest, AWebApplicationReleasesItsJavaObject) {
    jclass objectClass = env_->FindClass("java/lang/Object");
    jclass weakClass = env_->FindClass("java/lang/ref/WeakReference");
    jmethodID weakGet = env_->GetMethodID(weakClass, "get", "()Ljava/lang/Object;");
    jclass systemClass = env_->FindClass("java/lang/System");
    jmethodID gc = env_->GetStaticMethodID(systemClass, "gc", "()V");
    jobject object = env_->AllocObject(objectClass);
    jobject weak = newObject(
        weakClass, env_->GetMethodID(weakClass, "<init>", "(Ljava/lang/Object;)V"), object);
    // The web application takes over the new global reference, which the test does not keep and
    // must not delete itself.
    auto* app = new CWebApp("/ctx", "/srv/ctx", env_->NewGlobalRef(object));
    // From here on only the web application's reference holds the object, so the collection below
    // tests exactly that one.
    env_->DeleteLocalRef(object);
    env_->CallStaticVoidMethod(systemClass, gc);
    vqtest::noJavaException(env_);
    jobject held = objCall(weak, weakGet);
    EXPECT_NE(held, nullptr);  // the web application holds it
    // The local reference from get() would keep the object alive after the web application is
    // gone, and the last check would fail.
    env_->DeleteLocalRef(held);
    // The destructor must release the global reference. Only then does the collection that follows
    // clear the weak one.
    delete app;
    env_->CallStaticVoidMethod(systemClass, gc);
    vqtest::noJavaException(env_);
    EXPECT_EQ(objCall(weak, weakGet), nullptr);
}

TEST(ServletLayerNativesTest, ExportedUnderTheirJniNames) {
    std::string listing = vqtest::exportedJniNames();
    std::vector<std::string> expected;
    for (const auto& n : kSessionNatives) {
        std::string name = n.name;
        // JNI writes an underscore in a method name as "_1", so "ostream_reset" is exported as
        // "ostream_1reset". The search goes on two characters further, past the "_1" just written.
        for (size_t at = name.find('_'); at != std::string::npos; at = name.find('_', at + 2))
            name.replace(at, 1, "_1");
        expected.push_back("Java_com_marquil_server_http_servlet_VqServletSession_" + name);
    }
    for (const char* name : {"getServerInfo", "getServerName", "getMimeType", "getClassCacheDir",
                             "getSessionDataDir", "findServletURI", "findServletObj",
                             "markServletURI", "markRegexpURI", "getDocRoot", "getRealPath"})
        expected.push_back(std::string("Java_com_marquil_server_http_servlet_VqServletServer_") +
                           name);
    for (const char* name :
         {"addErrorPage", "addIndexFileList", "addMimeMap", "addServletMap", "addWebAppObject",
          "applyConfig", "getDocRoot", "getVSId", "translateUri", "getMimeType", "getJWebAppObject",
          "isDefaultVS", "removeWebAppObject", "isUserDBValid", "configWebAppAuthentication",
          "configWebAppAcl", "Authenticate"})
        expected.push_back(std::string("Java_com_marquil_server_http_servlet_CWebAppSupport_") +
                           name);
    // The lists above are in the order of their tables, while the listing is compared as one text,
    // so the names have to be in sorted order first.
    std::sort(expected.begin(), expected.end());
    std::string joined;
    for (const auto& name : expected) joined += name + "\n";
    // 71 session natives, 11 of the server and 17 of the web applications. A row lost from the
    // table is noticed here even if the export went missing along with it.
    EXPECT_EQ(expected.size(), 99u);
    // Compares the whole text, so an extra exported native fails just as a missing one does.
    EXPECT_EQ(listing, joined);
    // The plug-in registers the web-application natives through a plain exported name.
    EXPECT_EQ(vqtest::capture("nm -D --defined-only " + vqtest::quote(VQ_JVM_NATIVE_FILES) +
                              " | awk '$3 == \"registerWebAppJavaNatives\" {print $2}'"),
              "T\n");
}

}  // namespace
