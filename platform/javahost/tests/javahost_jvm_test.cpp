// The web server's Java helpers in a real JVM, created from the server's configuration through
// JVMControl::acquire under -Xcheck:jni: the JVM's options, host bytes read as Java reads them,
// arrays of many texts, exception and assertion reports, attach scopes (plain, nested, sticky)
// and the recorded signal request.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "jvm_control.h"
#include "jvm_control_internal.h"
#include "vq_java_util.h"
#include "vqjvm_test.h"
#include "vqtest/hex.h"

namespace {

using vqtest::jvmEnv;
using vqtest::noJavaException;
using vqtest::utf8;

// JNI looks classes up by names with slashes; stack traces show the same class with dots.
const char kDriver[] = "farrowend/tests/HostDriver";

// Calls a static method of the driver that takes no arguments and gives an int. A Java exception
// is reported through noJavaException.
int callInt(JNIEnv* env, const char* method, const char* signature = "()I") {
    jclass cls = vqtest::javaClass(env, kDriver);
    jint answer = env->CallStaticIntMethod(cls, vqtest::staticMethod(env, cls, method, signature));
    noJavaException(env);
    // A natively attached thread has no Java frame that would free the reference on return, so
    // repeated calls would pile them up.
    env->DeleteLocalRef(cls);
    return answer;
}

int threadCount(JNIEnv* env) {
    return callInt(env, "threadCount");
}

bool isDaemon(JNIEnv* env) {
    jclass cls = vqtest::javaClass(env, kDriver);
    jboolean daemon =
        env->CallStaticBooleanMethod(cls, vqtest::staticMethod(env, cls, "isDaemon", "()Z"));
    noJavaException(env);
    env->DeleteLocalRef(cls);
    return daemon == JNI_TRUE;
}

// How many null-pointer exceptions of count the JVM raised (from its own memory faults).
int nullPointers(JNIEnv* env, int count) {
    jclass cls = vqtest::javaClass(env, kDriver);
    jint caught = env->CallStaticIntMethod(
        cls, vqtest::staticMethod(env, cls, "nullPointers", "(I)I"), jint(count));
    noJavaException(env);
    env->DeleteLocalRef(cls);
    return caught;
}

// A second acquire must give the JVM that jvmEnv already runs in, and that JVM must have been
// started with the options built from the configuration.
TEST(JavahostJvmTest, AcquireGivesTheProcessItsOneJvm) {
    JNIEnv* env = jvmEnv();
    ASSERT_NE(env, nullptr);
    JavaVM* vm = nullptr;
    ASSERT_EQ(env->GetJavaVM(&vm), JNI_OK);
    EXPECT_EQ(JVMControl::acquire(), vm);
    EXPECT_EQ(JVMControl::current(), vm);
    JavaVM* all[2] = {};
    jsize count = 0;
    ASSERT_EQ(JNI_GetCreatedJavaVMs(all, 2, &count), JNI_OK);
    // The JNI library's own count shows that the second acquire created nothing.
    EXPECT_EQ(count, 1);

    jclass cls = vqtest::javaClass(env, kDriver);
    auto text = static_cast<jstring>(env->CallStaticObjectMethod(
        cls, vqtest::staticMethod(env, cls, "jvmArguments", "()Ljava/lang/String;")));
    ASSERT_TRUE(noJavaException(env));
    const std::string arguments = utf8(env, text);
    // The line breaks on both sides make this match a whole argument and not a part of a longer
    // one.
    EXPECT_NE(arguments.find("\n-Xrs\n"), std::string::npos) << arguments;
    EXPECT_NE(arguments.find("\n-Xcheck:jni\n"), std::string::npos) << arguments;
    // The servlet engine's jar leads the class path.
    const std::string classPath = VQ_JVM_CLASS_PATH;
    const std::string engine = classPath.substr(0, classPath.find(':'));
    // The ':' after the jar shows that further entries follow it, so the configured class path was
    // appended and did not replace it.
    EXPECT_NE(arguments.find("class.path=" + engine + ":"), std::string::npos) << arguments;
    EXPECT_NE(vqtest::serverLog().find("JVM created"), std::string::npos);
    // HotSpot still owns its memory faults: implicit null checks turn into exceptions.
    EXPECT_EQ(nullPointers(env, 10000), 10000);
}

// Each byte sequence is read by createString and by the driver's Java code, and the two Strings
// must agree unit for unit. The same is done for createReceivedString, whose reading differs for
// C0 80.
TEST(JavahostJvmTest, HostBytesBecomeStringsAsJavaReadsThem) {
    JNIEnv* env = jvmEnv();
    ASSERT_NE(env, nullptr);
    jclass cls = vqtest::javaClass(env, kDriver);
    jmethodID expected =
        vqtest::staticMethod(env, cls, "expectedReading", "([B)Ljava/lang/String;");
    jmethodID expectedReceived =
        vqtest::staticMethod(env, cls, "expectedReceivedReading", "([B)Ljava/lang/String;");
    std::vector<std::string> cases = {
        "",
        "plain",
        "caf\xc3\xa9",
        "caf\xe9",  // the same word in UTF-8 and in Latin-1
        "\xe2\x82\xac",
        "\xf0\x9f\x98\x80 smile",  // three bytes; beyond the BMP (a surrogate pair)
        "\xc0\xaf",
        "\xe0\x80\xaf",  // overlong forms
        "\xed\xa0\x80",
        "\xf4\x90\x80\x80",  // a surrogate; above U+10FFFF
        "\xe2\x82",
        "abc\xc3",
        "\x80",
        "\xff\xfe",  // cut short, stray bytes
        std::string("nul\0inside", 10),
        "nul\xc0\x80inside",
        "\xc0\x80",
        "\xc0\x80\xff",  // U+0000 as C0 80, in UTF-8 and in bytes read as Latin-1
        "\xc0\x81",
        "\xc0",
    };
    // The fixed seed gives the same 200 texts in each run, so a failure can be repeated.
    std::mt19937 rng(37);
    for (int i = 0; i < 200; ++i) {
        // Lengths run from 0 to 11, so empty texts occur among the random ones too.
        std::string bytes(size_t(rng() % 12), '\0');
        // About a third of the bytes may have any value; the rest lie between 80 and BF, the range
        // of UTF-8 continuation bytes. This makes valid and nearly valid sequences far more
        // frequent than evenly random bytes would.
        for (char& c : bytes) c = char(rng() % 3 == 0 ? rng() : 0x80 | (rng() & 0x3F));
        cases.push_back(bytes);
    }
    for (const std::string& bytes : cases) {
        // Each round makes several local references. The frame frees them at the end of the round,
        // so they do not add up over more than 200 cases.
        env->PushLocalFrame(8);
        // The length is passed because one of the cases has a zero byte in the middle, where a C
        // text would end.
        jstring ours = VqJavaUtil::createString(env, bytes.data(), bytes.size());
        auto java = static_cast<jstring>(
            env->CallStaticObjectMethod(cls, expected, vqtest::javaBytes(env, bytes)));
        ASSERT_TRUE(noJavaException(env));
        ASSERT_NE(ours, nullptr);
        const jsize length = env->GetStringLength(java);
        // One extra unit keeps data() usable for an empty String. It stays 0 in both vectors, so
        // comparing them still compares the lengths and units of the Strings.
        std::vector<jchar> a(size_t(length) + 1), b(size_t(env->GetStringLength(ours)) + 1);
        EXPECT_EQ(env->GetStringLength(ours), length);
        env->GetStringRegion(java, 0, length, a.data());
        env->GetStringRegion(ours, 0, env->GetStringLength(ours), b.data());
        EXPECT_EQ(a, b) << "bytes: " << ::testing::PrintToString(bytes);
        // The same bytes received from outside, where C0 80 is no U+0000 (a C text ends at its
        // first byte 0).
        const std::string text = bytes.substr(0, bytes.find('\0'));
        // Java gets the shortened text as well, since createReceivedString stops at the first zero
        // byte: "nul", 0, "inside" is compared as "nul" on both sides.
        auto javaReceived = static_cast<jstring>(
            env->CallStaticObjectMethod(cls, expectedReceived, vqtest::javaBytes(env, text)));
        ASSERT_TRUE(noJavaException(env));
        EXPECT_EQ(utf8(env, VqJavaUtil::createReceivedString(env, text.c_str())),
                  utf8(env, javaReceived))
            << "bytes: " << ::testing::PrintToString(text);
        env->PopLocalFrame(nullptr);
    }
    EXPECT_EQ(VqJavaUtil::createReceivedString(env, nullptr), nullptr);
    // An overlong NUL from outside is no U+0000 but two characters of a text read as ISO-8859-1.
    EXPECT_EQ(utf8(env, VqJavaUtil::createReceivedString(env, "admin\xc0\x80.evil")),
              "admin\xc3\x80\xc2\x80.evil");
    EXPECT_EQ(VqJavaUtil::createString(env, nullptr), nullptr);
    // E9 at the end of the text is not complete UTF-8, so the text is read as Latin-1. E9 becomes
    // U+00E9, which is C3 A9 when written as UTF-8.
    jstring cafe = VqJavaUtil::createString(env, "caf\xe9");
    EXPECT_EQ(utf8(env, cafe), "caf\xc3\xa9");
}

// The opposite direction: VqUtfChars must write the same bytes as the driver's Java code, and
// reading those bytes back must lead to the same text again.
TEST(JavahostJvmTest, StringsBecomeServerTextsAsJavaWritesThem) {
    JNIEnv* env = jvmEnv();
    ASSERT_NE(env, nullptr);
    jclass cls = vqtest::javaClass(env, kDriver);
    jmethodID expected =
        vqtest::staticMethod(env, cls, "expectedServerText", "(Ljava/lang/String;)[B");
    // Units mixed from ASCII, U+0000, the BMP, both halves of surrogate pairs in and out of order,
    // and the edges of the ranges; long ones pass the inline buffers.
    const jchar pieces[] = {'a',    0,      0x7F,   0x80,   0x7FF,  0x800,  0xE9,   0xFFFF,
                            0xFFFD, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xD83D, 0xDE00, 0x20AC};
    std::mt19937 rng(41);
    // The fixed cases are the empty String, a lone U+0000, the pair D83D DE00 (U+1F600, written F0
    // 9F 98 80) and the same halves reversed, which form no pair and count as two lone surrogates.
    std::vector<std::vector<jchar>> cases = {{}, {0}, {0xD83D, 0xDE00}, {0xDE00, 0xD83D}};
    for (int i = 0; i < 300; ++i) {
        // Every tenth String may have up to 399 units, enough to pass the 128 that VqUtfChars
        // keeps inline; the others have at most 11.
        std::vector<jchar> units(size_t(rng() % (i % 10 == 0 ? 400 : 12)));
        for (jchar& u : units) u = pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        cases.push_back(units);
    }
    for (const auto& units : cases) {
        env->PushLocalFrame(8);
        jstring text = env->NewString(units.data(), jsize(units.size()));
        auto java = static_cast<jbyteArray>(env->CallStaticObjectMethod(cls, expected, text));
        ASSERT_TRUE(noJavaException(env));
        // The Java side answers with a byte array, so its length is known without a terminator.
        std::string want(size_t(env->GetArrayLength(java)), '\0');
        env->GetByteArrayRegion(java, 0, jsize(want.size()), reinterpret_cast<jbyte*>(&want[0]));
        {
            VqUtfChars ours(env, text);
            ASSERT_NE(ours.get(), nullptr);
            // ours is read as a C text, which ends at the first zero byte. The comparison
            // therefore also fails if a U+0000 in the middle were written as a plain 0.
            EXPECT_EQ(std::string(ours.get()), want) << ::testing::PrintToString(units);
            // And back: the same String, with U+FFFD for each surrogate without its partner.
            jstring back = VqJavaUtil::createString(env, ours.get());
            // Comparing texts and not Strings allows for lone surrogates: the first conversion
            // turned them into U+FFFD, and the second must leave those unchanged.
            VqUtfChars again(env, back);
            EXPECT_EQ(std::string(again.get()), want);
        }
        env->PopLocalFrame(nullptr);
    }
    {
        // A null String gives a null text and raises nothing, so callers can pass optional
        // arguments straight through.
        VqUtfChars none(env, nullptr);
        EXPECT_EQ(none.get(), nullptr);
    }
    // The bytes of a text give back the U+0000 that C0 80 stands for, unless the text is read as
    // Latin-1.
    for (const auto& c : {std::make_pair(std::string("x\xc0\x80y"), std::string("x\0y", 3)),
                          std::make_pair(std::string("\xc0\x80\xff"), std::string("\xc0\x80\xff")),
                          std::make_pair(std::string("caf\xc3\xa9"), std::string("caf\xc3\xa9"))}) {
        // "x", C0 80, "y" comes back as three bytes with a 0 in the middle. In C0 80 FF the last
        // byte makes the text invalid UTF-8, so its three bytes stay as they are.
        jbyteArray bytes = VqJavaUtil::createStringBytes(env, c.first.c_str());
        ASSERT_NE(bytes, nullptr);
        std::string raw(size_t(env->GetArrayLength(bytes)), '\0');
        env->GetByteArrayRegion(bytes, 0, jsize(raw.size()), reinterpret_cast<jbyte*>(&raw[0]));
        EXPECT_EQ(raw, c.second) << vqtest::hex(c.first);
        env->DeleteLocalRef(bytes);
    }
}

// Arrays of 1024 texts are built inside a frame of 16 local references, which works only if each
// element's reference is freed once stored.
TEST(JavahostJvmTest, ArraysOfTextsOfAnyLength) {
    JNIEnv* env = jvmEnv();
    ASSERT_NE(env, nullptr);
    // Fills the class cache first, so the arrays below take their element classes from it.
    ASSERT_EQ(VqJavaUtil::java_init(env), 0);
    std::vector<std::string> storage;
    // The final E9 makes each text invalid as UTF-8, which shows the difference between the String
    // array, where it is converted, and the byte array, where it is kept.
    for (int i = 0; i < 1024; ++i) storage.push_back("text " + std::to_string(i) + " \xe9");
    // The pointers are taken after storage is complete. Growing it later could move the strings
    // and leave the pointers dangling.
    std::vector<const char*> texts;
    for (auto& s : storage) texts.push_back(s.c_str());
    // One null in the middle shows that it stays null at its own index and does not end or shift
    // the array.
    texts[7] = nullptr;
    // A native's frame guarantees 16 local references; the helpers must fit in it whatever the
    // length (-Xcheck:jni reports any excess, which fails the test).
    ASSERT_EQ(env->PushLocalFrame(16), 0);
    jobjectArray strings = VqJavaUtil::createStringArray(env, texts.data(), 1024);
    jobjectArray bytes = VqJavaUtil::createStringBytesArray(env, texts.data(), 1024);
    ASSERT_NE(strings, nullptr);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(env->GetArrayLength(strings), 1024);
    EXPECT_EQ(env->GetArrayLength(bytes), 1024);
    // The first element, the null one and the last are enough to notice a shifted or shortened
    // array.
    for (int i : {0, 7, 1023}) {
        auto s = static_cast<jstring>(env->GetObjectArrayElement(strings, i));
        auto b = static_cast<jbyteArray>(env->GetObjectArrayElement(bytes, i));
        if (i == 7) {
            EXPECT_EQ(s, nullptr);
            EXPECT_EQ(b, nullptr);
            continue;
        }
        EXPECT_EQ(utf8(env, s), "text " + std::to_string(i) + " \xc3\xa9");  // read as Latin-1
        std::string raw(size_t(env->GetArrayLength(b)), '\0');
        env->GetByteArrayRegion(b, 0, jsize(raw.size()), reinterpret_cast<jbyte*>(&raw[0]));
        // The byte array holds the original E9, one byte where the String's UTF-8 form has two.
        EXPECT_EQ(raw, storage[size_t(i)]);
        env->DeleteLocalRef(s);
        env->DeleteLocalRef(b);
    }
    // Texts received from outside, where C0 80 is no U+0000; null texts stay null.
    const char* const received[] = {"x\xc0\x80y", nullptr, "caf\xc3\xa9"};
    // C0 and 80 are read as the two characters U+00C0 and U+0080, written C3 80 and C2 80. A null
    // element is shown by utf8 as "(null)".
    const char* const readings[] = {"x\xc3\x80\xc2\x80y", "(null)", "caf\xc3\xa9"};
    jobjectArray receivedStrings = VqJavaUtil::createReceivedStringArray(env, received, 3);
    ASSERT_NE(receivedStrings, nullptr);
    for (int i = 0; i < 3; ++i) {
        auto s = static_cast<jstring>(env->GetObjectArrayElement(receivedStrings, i));
        EXPECT_EQ(utf8(env, s), readings[i]) << i;
        env->DeleteLocalRef(s);
    }
    // A null pointer is allowed when there is nothing to read from it, and the result is an empty
    // array, not null.
    jobjectArray empty = VqJavaUtil::createStringArray(env, nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(env->GetArrayLength(empty), 0);
    // The negative count gives null without a Java exception; the check at the end of the test
    // would find one pending.
    EXPECT_EQ(VqJavaUtil::createStringArray(env, texts.data(), -1), nullptr);
    EXPECT_EQ(VqJavaUtil::createStringBytes(env, nullptr), nullptr);
    env->PopLocalFrame(nullptr);
    EXPECT_TRUE(noJavaException(env));
}

// A pending exception must reach the log with its stack trace and be cleared, so that the thread
// can go on using JNI.
TEST(JavahostJvmTest, ExceptionsAndAssertionsGoToTheLog) {
    JNIEnv* env = jvmEnv();
    ASSERT_NE(env, nullptr);
    // With nothing pending the answer is 0.
    EXPECT_EQ(VqJavaUtil::reportException(env), 0);
    jclass cls = vqtest::javaClass(env, kDriver);
    env->CallStaticVoidMethod(cls, vqtest::staticMethod(env, cls, "fail", "(Ljava/lang/String;)V"),
                              vqtest::javaString(env, "boom in the driver"));
    // Makes sure the driver really threw; otherwise the checks of the report would say nothing
    // about it.
    ASSERT_TRUE(env->ExceptionCheck());
    EXPECT_EQ(VqJavaUtil::reportException(env), 1);
    EXPECT_FALSE(env->ExceptionCheck());
    std::string log = vqtest::serverLog();
    EXPECT_NE(log.find("failure"), std::string::npos);
    EXPECT_NE(log.find("java.lang.IllegalStateException: boom in the driver"), std::string::npos)
        << log;
    // The two frames show that the whole trace was logged, not just the exception's message.
    EXPECT_NE(log.find("at farrowend.tests.HostDriver.deeper"), std::string::npos) << log;
    EXPECT_NE(log.find("at farrowend.tests.HostDriver.fail"), std::string::npos) << log;

    // A missing class gives null with its exception already logged and cleared, so the caller has
    // nothing left to clear.
    EXPECT_EQ(VqJavaUtil::findClassGlobal(env, "farrowend/tests/NoSuchClass"), nullptr);
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_NE(vqtest::serverLog().find("NoClassDefFoundError: farrowend/tests/NoSuchClass"),
              std::string::npos);
    jclass found = VqJavaUtil::findClassGlobal(env, kDriver);
    ASSERT_NE(found, nullptr);
    // The reference must be global, since callers may keep it beyond the current native call and
    // use it on other threads. It is theirs to delete.
    EXPECT_EQ(env->GetObjectRefType(found), JNIGlobalRefType);
    env->DeleteGlobalRef(found);

    VqJavaUtil::logAssert("_runMID != NULL", "VqJavaThreadUtil");
    EXPECT_NE(vqtest::serverLog().find("assertion failed: _runMID != NULL (VqJavaThreadUtil)"),
              std::string::npos);
}

// Eight threads attach through an outer scope and open a second one inside it. Only the outer
// scopes may attach and detach, and no thread may remain in the JVM afterwards.
TEST(JavahostJvmTest, ThreadsAttachAndDetachThroughScopes) {
    JNIEnv* env = jvmEnv();
    ASSERT_NE(env, nullptr);
    const int before = threadCount(env);
    const long attachesBefore = vqjava::attachCount();
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes its own element and none moves. An element
    // stays 0 if its thread got no environment or a different one in the inner scope.
    std::vector<int> seen(8, 0);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] {
            JvmCall outer(1, 0);
            JNIEnv* e = outer.env();
            if (e == nullptr) return;
            {
                JvmCall inner(1, 0);  // already attached: the same environment, no new attach
                if (inner.env() != e) return;
            }
            // Counted after the inner scope has ended, so it also shows that this scope did not
            // detach the thread. A thread that is not a daemon records -1, which fails the check
            // below.
            seen[size_t(i)] = isDaemon(e) ? threadCount(e) : -1;
        });
    for (auto& t : threads) t.join();
    // Each thread counts at least itself on top of those that were there before; 0 and -1 can
    // never pass.
    for (int i = 0; i < 8; ++i) EXPECT_GT(seen[size_t(i)], before) << "thread " << i;
    // Sixteen scopes were opened, but the eight inner ones found their thread attached and added
    // nothing.
    EXPECT_EQ(vqjava::attachCount() - attachesBefore, 8);
    // The outer scopes ended before their threads did, so after the joins the JVM is back to its
    // former number of threads.
    EXPECT_EQ(threadCount(env), before);

    // Without attach, a thread that is not attached gets no environment.
    std::thread([] {
        JvmCall look(0, 0);
        EXPECT_EQ(look.env(), nullptr);
    }).join();
}

// With the sticky flag a scope leaves its thread attached, and the detach comes from the hook that
// runs as the thread ends.
TEST(JavahostJvmTest, AStickyThreadIsDetachedWhenItEnds) {
    JNIEnv* env = jvmEnv();
    ASSERT_NE(env, nullptr);
    const int before = threadCount(env);
    const long attachesBefore = vqjava::attachCount();
    // Written by the worker and read after join, which orders the two without a lock.
    int during = 0;
    std::thread worker([&during] {
        for (int round = 0; round < 3; ++round) {
            // The first round attaches the thread; the next two find it attached and only take its
            // environment.
            JvmCall call(1, 1);
            ASSERT_NE(call.env(), nullptr);
            during = threadCount(call.env());
        }
        // Still attached between scopes.
        void* e = nullptr;
        // GetEnv reports JNI_OK only for an attached thread. No scope is open here, so the
        // attachment must have outlived all three.
        EXPECT_EQ(JVMControl::current()->GetEnv(&e, JNI_VERSION_1_8), JNI_OK);
    });
    worker.join();
    EXPECT_EQ(during, before + 1);
    EXPECT_EQ(vqjava::attachCount() - attachesBefore, 1);  // attached once for three scopes
    // The thread-exit hook runs before join returns, so the worker is already gone from the count.
    EXPECT_EQ(threadCount(env), before);
}

// setCatchSignals must only store its arguments. The process's handlers for the four fault signals
// are compared before and after.
TEST(JavahostJvmTest, CatchSignalsIsRecordedAndInstallsNothing) {
    JNIEnv* env = jvmEnv();
    ASSERT_NE(env, nullptr);
    struct sigaction before[4], after[4];
    const int signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
    // A null new action makes sigaction read the current handler without changing it.
    for (int i = 0; i < 4; ++i) sigaction(signals[i], nullptr, &before[i]);
    // Holds only while nothing earlier in the process has recorded a list, which is why the test
    // clears it again at its end.
    EXPECT_EQ(JVMControl::catchSignalsList(), "");
    JVMControl::setCatchSignals(1, "SIGSEGV,SIGBUS");
    EXPECT_EQ(JVMControl::catchSignalsFlag(), 1);
    EXPECT_EQ(JVMControl::catchSignalsList(), "SIGSEGV,SIGBUS");
    for (int i = 0; i < 4; ++i) {
        sigaction(signals[i], nullptr, &after[i]);
        EXPECT_EQ(reinterpret_cast<void*>(after[i].sa_sigaction),
                  reinterpret_cast<void*>(before[i].sa_sigaction));
    }
    // The JVM relies on its own handlers to turn memory faults into null-pointer exceptions, so
    // 1000 of 1000 shows that they still work.
    EXPECT_EQ(nullPointers(env, 1000), 1000);
    // A null list is stored as an empty one, and the recorded request is back to its initial
    // state.
    JVMControl::setCatchSignals(0, nullptr);
    EXPECT_EQ(JVMControl::catchSignalsFlag(), 0);
    EXPECT_EQ(JVMControl::catchSignalsList(), "");
}

TEST(JavahostJvmTest, GetArgsReadsTheWholeAddress) {
    JNIEnv* env = jvmEnv();
    ASSERT_NE(env, nullptr);
    jclass holder = vqtest::javaClass(env, "farrowend/tests/HostDriver$Holder");
    jmethodID make = env->GetMethodID(holder, "<init>", "(J)V");
    jfieldID field = env->GetFieldID(holder, "_ptr", "J");
    ASSERT_NE(field, nullptr);
    // The value has bits set in its upper half. If it were cut to 32 bits, 78ab0cd8 would be left
    // and the comparison would fail. It is compared as an address and never followed.
    const jlong address = jlong(0x7f12345678ab0cd8LL);
    jobject object = env->NewObject(holder, make, address);
    ASSERT_TRUE(noJavaException(env));
    EXPECT_EQ(VqJavaUtil::getArgs(env, object, field), reinterpret_cast<void*>(address));
    // A null object or field gives a null address before any JNI call is made with it.
    EXPECT_EQ(VqJavaUtil::getArgs(env, nullptr, field), nullptr);
    EXPECT_EQ(VqJavaUtil::getArgs(env, object, nullptr), nullptr);
}

}  // namespace
