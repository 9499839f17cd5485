// The web applications of a virtual server configured from Java through the natives of
// CWebAppSupport, in one JVM under -Xcheck:jni, and requests of the in-process server mapped to
// them: the mapping table against a temporary folder tree, the published objects, access control
// with Basic authentication against a user file made by openssl, and the Java objects released.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "c_vs_web_app_support.h"
#include "host_internal.h"
#include "vq_java_util.h"
#include "vqapi.h"
#include "vqjvm_test.h"
#include "vqtest/command.h"
#include "vqtest/files.h"

namespace {

using vqtest::javaString;
using vqtest::utf8;

// The support object under test, shared between the test body and the NameTrans function below.
// The test creates it, hands its address to the Java natives, and deletes it at the end. Outside
// that span it is null, and requests pass the function by.
CVSWebAppSupport* g_support = nullptr;
// An arbitrary mark handed to each mapping call; the test expects to find it again in the
// request's generation field.
const int64_t kGeneration = 7;

// The virtual server's NameTrans for web applications, as the servlet plug-in calls it.
int webAppNameTrans(VqPblock* pb, VqSession* sn, VqRequest* rq) {
    // The configuration names this function before any support object exists, so a null pointer
    // has to leave the request to the next NameTrans.
    if (g_support == nullptr) return VQ_REQ_NOACTION;
    return g_support->MatchServletMap(INTrequest_get_vs(rq), nullptr, kGeneration, pb, sn, rq);
}

// Stands in for the servlet runner: reports what the mapping and access control left.
int servletService(VqPblock*, VqSession* sn, VqRequest* rq) {
    // One "name=value" line is written for each variable, with "-" for an unset one, so the login
    // checks can search the body for a whole line such as "auth-user=alice".
    std::string report;
    for (const char* name :
         {"script-name", "servlet-path", "path-info", "auth-type", "auth-user"}) {
        const char* value = INTpblock_findval(name, rq->vars);
        report += std::string(name) + "=" + (value != nullptr ? value : "-") + "\n";
    }
    pblock_nvreplace("content-type", "text/plain", rq->srvhdrs);
    INTnet_write(sn->csd, report.data(), int(report.size()));
    return VQ_REQ_PROCEED;
}

// Only the registered name matters: the test looks for it in the Error directives of /ctx, and the
// function itself leaves the response alone.
int errorHandler(VqPblock*, VqSession*, VqRequest*) {
    return VQ_REQ_NOACTION;
}

// Flattens one directive class into a string that keeps the directives' order, so a single
// comparison checks names, order and count. A directive with parameters reads "force-type ext=txt
// content-type=text/x-ctx;". Parameters other than the three listed here do not show up in the
// result.
std::string directiveNames(VqObject* object, int cls) {
    std::string names;
    // A missing object gives a text that no expected list equals, so the test reports a mismatch
    // instead of crashing.
    if (object == nullptr) return "(no object)";
    for (const Directive& d : object->directives[cls]) {
        names += d.fnName;
        for (const char* p : {"path", "ext", "content-type"})
            if (const char* v = INTpblock_findval(p, d.params))
                names += std::string(" ") + p + "=" + v;
        names += ";";
    }
    return names;
}

class WebAppSupportJvmTest : public ::testing::Test {
  protected:
    // Files, users and server functions are all in place before the JVM environment is built,
    // because the configuration text given to it refers to them by name. A failed ASSERT leaves
    // early, and TearDown still runs after that.
    void SetUp() override {
        root_ = vqtest::jvmFolder() / "apps";
        for (const char* folder :
             {"apps/ctx/dir", "apps/ctx/plain", "apps/ctx/WEB-INF", "apps/dflt", "apps/form",
              "apps/root", "apps/a", "apps/ab", "apps/k", "apps/sec", "docs"})
            vqtest::exitCode("mkdir -p " + vqtest::quote(vqtest::jvmFolder() / folder));
        vqtest::writeFile(root_ + "/ctx/dir/index.jsp", "jsp");
        // The file really exists, so the 404 expected for it later comes from the path check and
        // not from a missing file.
        vqtest::writeFile(root_ + "/ctx/WEB-INF/web.xml", "<web-app/>");
        vqtest::writeFile(vqtest::jvmFolder() / "docs/f.txt", "doc");
        // alice holds admin, bob only user; hashes made by the peer.
        std::string alice = vqtest::captureLine("openssl passwd -6 -salt alicesalt secret");
        std::string bob = vqtest::captureLine("openssl passwd -6 -salt bobsalt hunter2");
        // A SHA-512 crypt hash starts with "$6$". Checking this here shows a missing or unsuitable
        // openssl at once, rather than as puzzling login failures later.
        ASSERT_EQ(alice.rfind("$6$", 0), 0u) << alice;
        // Each line is name, password hash and a comma-separated list of groups. The access rule
        // for /sec later asks for admin, which only alice has.
        vqtest::writeFile(vqtest::jvmFolder() / "users",
                          "alice:" + alice + ":user,admin\nbob:" + bob + ":user\n");
        INTfunc_insert("test-webapp-nametrans", webAppNameTrans);
        // This is the name the test expects in the Service directives of the web applications'
        // objects, so requests mapped to them end in the reporting function above.
        INTfunc_insert("VqServletService", servletService);
        INTfunc_insert("webapp-error-handler", errorHandler);
        // The web application NameTrans stands before document-root so that it sees a request
        // first. The user database is called "users", the name later passed to the authentication
        // natives.
        env_ = vqtest::jvmEnv(
            "VirtualServer id=web docroot=docs userdb-users=users hosts=web.test\n"
            "Object name=default\nNameTrans fn=test-webapp-nametrans\n"
            "NameTrans fn=document-root\nPathCheck fn=check-acl\nService fn=send-file\n");
        ASSERT_NE(env_, nullptr);
        // The test's own references live in a frame of their own, released at the end.
        ASSERT_EQ(env_->PushLocalFrame(2048), 0);
        // Set only once the frame exists, so that TearDown never pops a frame that was not pushed.
        framePushed_ = true;
        vs_ = conf_get_vs(0);
        ASSERT_STREQ(INTvs_get_id(vs_), "web");
        cls_ = vqtest::javaClass(env_, "com/marquil/server/http/servlet/CWebAppSupport");
        ASSERT_NE(cls_, nullptr);
    }

    void TearDown() override {
        // Popping the frame frees the local references made since SetUp, cls_ among them, so the
        // many strings created along the way need no release of their own.
        if (framePushed_) env_->PopLocalFrame(nullptr);
    }

    // Calls a static native by name (the support address is the first argument), through the
    // JNI call of its result type; a pending exception fails the test.
    template <typename R>
    R call(R (JNIEnv::*callV)(jclass, jmethodID, va_list), const char* name, const char* signature,
           va_list args) {
        // The method is looked up by name and signature on every call, so the signature text must
        // match the Java declaration exactly.
        jmethodID id = env_->GetStaticMethodID(cls_, name, signature);
        R r = (env_->*callV)(cls_, id, args);
        // The check follows the call directly, because most JNI functions must not be called while
        // an exception is pending.
        vqtest::noJavaException(env_);
        return r;
    }
// Each wrapper packs its variable arguments into a va_list, since "..." cannot be passed on to
// another variadic function. Nothing converts the arguments to the signature's types, so a J needs
// a real jlong: a plain 0 would be passed as an int, which is why later calls write jlong(0).
#define STATIC_CALL(Type, Kind, method)                                                 \
    Type method(const char* name, const char* signature, ...) {                         \
        va_list args;                                                                   \
        va_start(args, signature);                                                      \
        Type r = call<Type>(&JNIEnv::CallStatic##Kind##MethodV, name, signature, args); \
        va_end(args);                                                                   \
        return r;                                                                       \
    }
    STATIC_CALL(jboolean, Boolean, boolCall)
    STATIC_CALL(jint, Int, intCall)
    STATIC_CALL(jobject, Object, objectCall)
#undef STATIC_CALL
    std::string textCall(const char* name, const char* signature, jlong address,
                         const char* argument = nullptr) {
        // Without an argument the native is called with the address alone, so the signature must
        // be "(J)..." in that case and take one String otherwise.
        jobject r = argument != nullptr
                        ? objectCall(name, signature, address, javaString(env_, argument))
                        : objectCall(name, signature, address);
        return utf8(env_, static_cast<jstring>(r));
    }

    // An empty context stands for the default web application. The object may be null when the
    // test has no use for a Java counterpart.
    bool addWebApp(jlong address, const char* context, const std::string& folder, jobject object) {
        return boolCall("addWebAppObject",
                        "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/Object;)Z", address,
                        javaString(env_, context), javaString(env_, folder), object);
    }
    void servletMap(jlong address, const char* context, const char* pattern, const char* servlet) {
        jstring patternText = javaString(env_, pattern);
        // The native is expected to answer true even for a context that names no web application,
        // so true alone does not prove that a map was added.
        EXPECT_TRUE(boolCall("addServletMap",
                             "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z", address,
                             javaString(env_, context), patternText, javaString(env_, servlet)));
        EXPECT_EQ(utf8(env_, patternText), pattern);  // the JVM's text is never written
    }

    // Returns a local reference. As long as the caller keeps it, the object cannot be collected.
    jobject newWebApplication(const char* context) {
        jclass app = vqtest::javaClass(env_, "com/marquil/server/http/servlet/WebApplication");
        jmethodID init =
            env_->GetMethodID(app, "<init>", "(Ljava/lang/String;Ljava/lang/String;)V");
        jobject object = env_->NewObject(app, init, javaString(env_, context), nullptr);
        vqtest::noJavaException(env_);
        return object;
    }
    // A Java WeakReference lets the test watch an object without keeping it alive. It has to be
    // made while the object is still reachable through another reference.
    jobject weakOf(jobject object) {
        jclass weak = env_->FindClass("java/lang/ref/WeakReference");
        return env_->NewObject(weak, env_->GetMethodID(weak, "<init>", "(Ljava/lang/Object;)V"),
                               object);
    }
    // Asks for a garbage collection and then reads the weak reference: a null result means nothing
    // holds the object strongly any more. It can be called repeatedly on the same weak reference,
    // as the test does before and after removing /ctx.
    bool collected(jobject weak) {
        jclass system = env_->FindClass("java/lang/System");
        env_->CallStaticVoidMethod(system, env_->GetStaticMethodID(system, "gc", "()V"));
        vqtest::noJavaException(env_);
        jclass weakClass = env_->FindClass("java/lang/ref/WeakReference");
        jobject still = env_->CallObjectMethod(
            weak, env_->GetMethodID(weakClass, "get", "()Ljava/lang/Object;"));
        vqtest::noJavaException(env_);
        // The answer is taken before the reference is deleted, since the handle must not be used
        // afterwards.
        const bool gone = still == nullptr;
        env_->DeleteLocalRef(still);  // a local reference would hold the object
        return gone;
    }

    JNIEnv* env_ = nullptr;
    bool framePushed_ = false;
    VqVirtualServer* vs_ = nullptr;
    jclass cls_ = nullptr;
    std::string root_;
};

// One row of the mapping table: the request path and an optional change to "ppath" go in, the rest
// is expected. ppathOverride has three cases: null keeps the server's value, an empty string
// removes the variable, and other text replaces it. In the remaining text columns "-" means that
// the variable is unset.
struct Mapping {
    const char* target;
    const char* ppathOverride;  // null: the server's own "ppath"
    int result;
    const char* name;  // "name" variable, or "-"
    const char* script;
    const char* servletPath;
    const char* pathInfo;
    const char* ppath;  // below the apps folder; "-" when unset
};

// Runs as one long test because each stage builds on the one before: configure, map directly,
// serve whole requests, add access control, ask about the server, then remove and release. Moving
// a stage changes what the later ones find.
TEST_F(WebAppSupportJvmTest, ConfiguredFromJavaAndMapped) {
    // The natives have to be bound to the class before the first static call below.
    ASSERT_EQ(registerWebAppJavaNatives(env_, cls_), 0);
    g_support = new CVSWebAppSupport(vs_);
    // The Java side knows the support object only by this number, which every native takes as its
    // first argument.
    const jlong address = jlong(reinterpret_cast<intptr_t>(g_support));
    // Creating the support object is expected to add the two deny-existence checks to the default
    // object, after the configured check-acl.
    EXPECT_EQ(directiveNames(INTvs_get_default_httpd_object(vs_), VQ_DIR_PATHCHECK),
              "check-acl;deny-existence path=*/WEB-INF/*;deny-existence path=*/META-INF/*;");

    // The web applications and their maps, as the Java side sends them.
    jobject ctxObject = newWebApplication("/ctx");
    // Only /ctx gets a Java object here. The test later looks it up by path and then watches it
    // being released.
    ASSERT_TRUE(addWebApp(address, "/ctx", root_ + "/ctx", ctxObject));
    ASSERT_TRUE(addWebApp(address, "", root_ + "/root", nullptr));
    ASSERT_TRUE(addWebApp(address, "/dflt", root_ + "/dflt", nullptr));
    ASSERT_TRUE(addWebApp(address, "/form", root_ + "/form", nullptr));
    ASSERT_TRUE(addWebApp(address, "/a", root_ + "/a", nullptr));
    // This context lies below /a but has the folder apps/ab, so "ppath" tells which of the two was
    // chosen. The row for /a/b/x expects /a, with the file at apps/a/b/x.
    ASSERT_TRUE(addWebApp(address, "/a/b", root_ + "/ab", nullptr));
    // The trailing slash is part of this context, so "name" is expected as "/k/" and the request
    // /k/x at apps/kx, with no slash between the folder and the rest.
    ASSERT_TRUE(addWebApp(address, "/k/", root_ + "/k", nullptr));
    // The four maps cover a path prefix, an exact path, an extension and the invoker. For /ctx/x/y
    // the prefix gives servlet path "/x/" and path info "/y", so the slash between them appears in
    // both.
    servletMap(address, "/ctx", "/x/*", "xs");
    servletMap(address, "/ctx", "/y", "ys");
    servletMap(address, "/ctx", "*.jsp", "jsp");
    // With the invoker the servlet's name comes from the path: /ctx/servlet/Hello/extra gives
    // servlet "Hello", servlet path "/servlet/Hello" and path info "/extra".
    servletMap(address, "/ctx", "/servlet/*", "invoker");
    // The "/" map takes what no other map of /dflt matches; the servlet path is then "/" and the
    // whole rest of the path becomes path info.
    servletMap(address, "/dflt", "/", "default");
    servletMap(address, "/nowhere", "/q", "lost");  // no such web application: nothing happens
    // In /ctx/dir only index.jsp exists, so the second name is the one found, and the result then
    // matches *.jsp and goes to the servlet "jsp". /ctx/plain holds neither file and stays a
    // folder path.
    EXPECT_TRUE(boolCall("addIndexFileList", "(JLjava/lang/String;Ljava/lang/String;)Z", address,
                         javaString(env_, "/ctx"), javaString(env_, "index.html,index.jsp")));
    EXPECT_TRUE(boolCall("addMimeMap", "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z",
                         address, javaString(env_, "/ctx"), javaString(env_, "txt"),
                         javaString(env_, "text/x-ctx")));
    EXPECT_TRUE(boolCall("addErrorPage", "(JLjava/lang/String;ILjava/lang/String;)Z", address,
                         javaString(env_, "/ctx"), 404, javaString(env_, "/nf.html")));
    const char* authSignature =
        "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I";
    // /form has no servlet map, yet after this call its page is expected to carry the name
    // ZuvFormAuthServlet in "script-name".
    EXPECT_EQ(intCall("configWebAppAuthentication", authSignature, address,
                      javaString(env_, "/form"), javaString(env_, "FORM"), nullptr, nullptr),
              1);
    // Shows that the servlet map sent for /nowhere did not create a web application.
    EXPECT_EQ(g_support->lookupWebApp("/nowhere"), nullptr);
    // The page was given relative to the web application; the lookup returns it with the context
    // in front, "/ctx" plus "/nf.html".
    EXPECT_STREQ(CVSWebAppSupport::mapErrorPage(g_support->lookupWebApp("/ctx"), "404"),
                 "/ctx/nf.html");

    const Mapping cases[] = {
        {"/ctx/x/y", nullptr, 0, "/ctx", "xs", "/x/", "/y", "/ctx/x/"},
        {"/ctx/y/z", nullptr, 0, "/ctx", "ys", "/y", "/z", "/ctx/y"},
        {"/ctx/a/b.jsp/more", nullptr, 0, "/ctx", "jsp", "/a/b.jsp", "/more", "/ctx/a/b.jsp"},
        {"/dflt/docs/x.html", nullptr, 0, "/dflt", "default", "/", "/docs/x.html",
         "/dflt/docs/x.html"},
        {"/ctx/servlet/Hello/extra", nullptr, 0, "/ctx", "Hello", "/servlet/Hello", "/extra",
         "/ctx/servlet/Hello"},
        {"/ctx/servlet/Hello", nullptr, 0, "/ctx", "Hello", "/servlet/Hello", "-",
         "/ctx/servlet/Hello"},
        // invoker naming no servlet: the file road.
        {"/ctx/servlet/", nullptr, 0, "/ctx", "-", "-", "-", "/ctx/servlet/"},
        {"/ctx/dir", nullptr, -1, "/ctx", "-", "-", "-", "-"},
        {"/ctx/dir/", nullptr, 0, "/ctx", "jsp", "/dir/index.jsp", "-", "/ctx/dir/index.jsp"},
        {"/ctx/plain/", nullptr, 0, "/ctx", "-", "-", "-", "/ctx/plain/"},
        {"/form/page.html", nullptr, 0, "/form", "ZuvFormAuthServlet", "-", "-", "/form/page.html"},
        {"/a/b/x", nullptr, 0, "/a", "-", "-", "-", "/a/b/x"},
        {"/k/x", nullptr, 0, "/k/", "-", "-", "-", "/kx"},
        {"/zzz/q.txt", nullptr, 0, "default_webapp", "-", "-", "-", "/root/zzz/q.txt"},
        // "ppath" shorter than the context path, or none: the web application's folder.
        {"/ctx/plain/", "/c", 0, "/ctx", "-", "-", "-", "/ctx"},
        {"/ctx/plain/", "", 0, "/ctx", "-", "-", "-", "/ctx"},
    };
    for (const Mapping& m : cases) {
        SCOPED_TRACE(m.target);
        vqhost::TestRequest request;
        request.target = m.target;
        // The host and port given here return in the redirect address that the /ctx/dir row
        // expects.
        request.headers = {{"host", "web.test:8080"}};
        vqhost::RequestRun run(vs_, request);
        if (m.ppathOverride != nullptr) {
            // Removing the variable takes two steps: it is first taken out of the block and then
            // freed, as the block no longer owns it.
            if (*m.ppathOverride == '\0')
                INTparam_free(INTpblock_fr("ppath", run.request()->vars, 1));
            else
                pblock_nvreplace("ppath", m.ppathOverride, run.request()->vars);
        }
        // Copied into a string of its own, so the comparison after the call does not depend on
        // memory the mapping might have changed.
        const std::string uriBefore = INTpblock_findval("uri", run.request()->reqpb);
        // The mapping is called directly, without the other request stages, so the variables
        // checked below show its work alone.
        EXPECT_EQ(g_support->MatchServletMap(vs_, "web", kGeneration, nullptr, run.session(),
                                             run.request()),
                  m.result);
        EXPECT_EQ(INTpblock_findval("uri", run.request()->reqpb), uriBefore);
        auto var = [&](const char* name) {
            return run.hasVar(name) ? run.var(name) : std::string("-");
        };
        EXPECT_EQ(var("name"), m.name);
        EXPECT_EQ(var("script-name"), m.script);
        EXPECT_EQ(var("servlet-path"), m.servletPath);
        EXPECT_EQ(var("path-info"), m.pathInfo);
        // A result of 0 means the request was mapped to a web application, and -1 that it was
        // answered with a redirect.
        if (m.result == 0) {
            EXPECT_EQ(var("ppath"), root_ + m.ppath);
            EXPECT_NE(run.request()->attributes & VQ_RQ_ATTR_WEBAPP, 0u);
            EXPECT_EQ(run.request()->generation, kGeneration);
            // The cast relies on a mapped request carrying its CWebApp in the entity field, so it
            // is made only in this branch.
            EXPECT_EQ(var("ntrans-base"),
                      static_cast<CWebApp*>(run.request()->entity)->GetAppDir());
        } else {
            // /ctx/dir names a folder without a final slash, so the client is sent to the same
            // path with one. The address is fixed because this is the only row with a nonzero
            // result; another redirect row would need its own expected address.
            EXPECT_EQ(var("url"), "http://web.test:8080/ctx/dir/");
            EXPECT_EQ(run.request()->status, 302);
            EXPECT_EQ(var("ppath"), m.target);  // left as it was
        }
    }

    // Through the whole road the redirect reaches the client with its Location.
    {
        // This request carries no host header, so the Location is expected to use localhost:80
        // instead of the web.test:8080 seen in the table.
        vqhost::TestRequest request;
        request.target = "/ctx/dir";
        vqhost::RequestRun run(vs_, request);
        run.serve();
        EXPECT_EQ(run.response().rfind("HTTP/1.1 302 Found\r\n", 0), 0u) << run.response();
        EXPECT_NE(run.response().find("Location: http://localhost:80/ctx/dir/\r\n"),
                  std::string::npos)
            << run.response();
    }
    // The deny-existence checks hide the web application's private folders.
    {
        vqhost::TestRequest request;
        request.target = "/ctx/WEB-INF/web.xml";
        vqhost::RequestRun run(vs_, request);
        run.serve();
        EXPECT_EQ(run.request()->status, 404);
    }

    // Access control: Basic for /sec, roles admin; FORM keeps its list out of the server's.
    ASSERT_TRUE(addWebApp(address, "/sec", root_ + "/sec", nullptr));
    servletMap(address, "/sec", "/*", "secured");
    // "Staff" is the realm that must come back in the 401 challenge, and "users" is the user
    // database from the server configuration.
    EXPECT_EQ(
        intCall("configWebAppAuthentication", authSignature, address, javaString(env_, "/sec"),
                javaString(env_, "BASIC"), javaString(env_, "Staff"), javaString(env_, "users")),
        1);
    const char* aclSignature =
        "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/"
        "String;Ljava/lang/String;Ljava/lang/String;)I";
    EXPECT_EQ(intCall("configWebAppAcl", aclSignature, address, javaString(env_, "/sec"),
                      javaString(env_, "/*"), nullptr, javaString(env_, "admin"), nullptr, nullptr,
                      nullptr),
              1);
    EXPECT_EQ(intCall("configWebAppAcl", aclSignature, address, javaString(env_, "/form"),
                      javaString(env_, "/*"), nullptr, javaString(env_, "admin"), nullptr, nullptr,
                      nullptr),
              1);
    // The list for /form is kept on the web application itself, which the unauthenticated request
    // to /form further down depends on.
    EXPECT_NE(g_support->lookupWebApp("/form")->getAclList(), nullptr);
    // The object checks and logins below come after this call. Its 0 proves little alone, since a
    // null support object gives the same answer.
    EXPECT_EQ(intCall("applyConfig", "(J)I", address), 0);

    VqObjset* objects = INTvs_get_httpd_objset(vs_);
    // Objects are found by context, except that the web application with the empty context is
    // named "default_webapp", the same name its requests carry in "name".
    VqObject* ctx = INTobjset_find_object(objects, "/ctx");
    EXPECT_EQ(directiveNames(ctx, VQ_DIR_OBJECTTYPE),
              "force-type ext=txt content-type=text/x-ctx;");
    EXPECT_EQ(directiveNames(ctx, VQ_DIR_ERROR), "webapp-error-handler;");
    EXPECT_EQ(directiveNames(ctx, VQ_DIR_SERVICE), "VqServletService;");
    EXPECT_EQ(directiveNames(INTobjset_find_object(objects, "default_webapp"), VQ_DIR_SERVICE),
              "VqServletService;");

    // The rows separate the two kinds of refusal. Missing or wrong credentials give 401, while
    // bob's password is right but he lacks admin, so he gets 403. Only alice passes both checks.
    struct {
        const char* credentials;  // user:password, or null
        int status;
        const char* authUser;
    } const logins[] = {
        {nullptr, 401, nullptr},         {"alice:wrong", 401, nullptr},
        {"nobody:secret", 401, nullptr}, {"bob:hunter2", 403, nullptr},
        {"alice:secret", 200, "alice"},
    };
    for (const auto& login : logins) {
        vqhost::TestRequest request;
        request.target = "/sec/page";
        if (login.credentials != nullptr) {
            // printf adds no newline that would become part of the password, and -w0 keeps the
            // encoded text on one line, as a header value needs.
            std::string encoded = vqtest::captureLine(
                "printf %s " + vqtest::quote(login.credentials) + " | base64 -w0");
            request.headers = {{"authorization", "Basic " + encoded}};
        }
        vqhost::RequestRun run(vs_, request);
        run.serve();
        SCOPED_TRACE(login.credentials != nullptr ? login.credentials : "(none)");
        EXPECT_EQ(run.request()->status, login.status);
        if (login.status == 401) {
            // Each 401 must also carry the challenge, or a browser would not know to ask for a
            // name and password for this realm.
            EXPECT_NE(run.response().find("Www-Authenticate: Basic realm=\"Staff\"\r\n"),
                      std::string::npos)
                << run.response();
        }
        if (login.authUser != nullptr) {
            // The newline is part of the search, so a longer user name that merely begins with the
            // expected one would not match.
            EXPECT_NE(run.body().find(std::string("auth-user=") + login.authUser + "\n"),
                      std::string::npos)
                << run.body();
            EXPECT_NE(run.body().find("script-name=secured\n"), std::string::npos);
        }
    }
    {
        vqhost::TestRequest request;
        request.target = "/form/page.html";
        vqhost::RequestRun run(vs_, request);
        run.serve();
        EXPECT_EQ(run.request()->status, 200);  // its list is not the server's
    }
    const char* authenticate = "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z";
    EXPECT_TRUE(boolCall("Authenticate", authenticate, address, javaString(env_, "alice"),
                         javaString(env_, "secret"), javaString(env_, "users")));
    // The password differs only in its first letter's case, so the comparison has to be exact.
    EXPECT_FALSE(boolCall("Authenticate", authenticate, address, javaString(env_, "alice"),
                          javaString(env_, "Secret"), javaString(env_, "users")));
    const char* dbValid = "(JLjava/lang/String;)Z";
    EXPECT_TRUE(boolCall("isUserDBValid", dbValid, address, javaString(env_, "users")));
    EXPECT_FALSE(boolCall("isUserDBValid", dbValid, address, javaString(env_, "others")));
    EXPECT_FALSE(boolCall("isUserDBValid", dbValid, address, nullptr));

    // Questions about the virtual server.
    EXPECT_EQ(textCall("getVSId", "(J)Ljava/lang/String;", address), "web");
    // Read from the server because the configuration gives only the relative name "docs".
    const std::string docs = INTvs_get_doc_root(vs_);
    EXPECT_EQ(textCall("getDocRoot", "(J)Ljava/lang/String;", address), docs);
    // The path is translated under the document root, although a request for a path outside the
    // other contexts is mapped to the default web application's folder.
    EXPECT_EQ(
        textCall("translateUri", "(JLjava/lang/String;)Ljava/lang/String;", address, "/f.txt"),
        docs + "/f.txt");
    EXPECT_EQ(
        textCall("getMimeType", "(JLjava/lang/String;)Ljava/lang/String;", address, "/a.html"),
        "text/html");
    EXPECT_EQ(boolCall("isDefaultVS", "(J)Z", address),
              INTvs_is_default_vs(vs_) ? JNI_TRUE : JNI_FALSE);
    // A path inside the web application, not just its context, is enough to find its Java object.
    jstring lookedUp = javaString(env_, "/ctx/x/y");
    jobject found = objectCall("getJWebAppObject", "(JLjava/lang/String;)Ljava/lang/Object;",
                               address, lookedUp);
    EXPECT_TRUE(env_->IsSameObject(found, ctxObject));
    EXPECT_EQ(utf8(env_, lookedUp), "/ctx/x/y");
    // Left in place, this second local reference would keep the object alive and make the
    // collection check after the removal fail.
    env_->DeleteLocalRef(found);

    // Without a support object every native answers its default and touches nothing.
    EXPECT_FALSE(addWebApp(0, "/ctx", root_, nullptr));
    EXPECT_EQ(intCall("applyConfig", "(J)I", jlong(0)), 0);
    EXPECT_EQ(textCall("getVSId", "(J)Ljava/lang/String;", 0), "(null)");
    EXPECT_EQ(intCall("configWebAppAuthentication", authSignature, jlong(0), nullptr, nullptr,
                      nullptr, nullptr),
              0);
    EXPECT_FALSE(boolCall("Authenticate", authenticate, jlong(0), nullptr, nullptr, nullptr));

    // Removed and rejected web applications let their Java objects go.
    jobject weakCtx = weakOf(ctxObject);
    env_->DeleteLocalRef(ctxObject);
    EXPECT_FALSE(collected(weakCtx));
    EXPECT_TRUE(boolCall("removeWebAppObject", "(JLjava/lang/String;)Z", address,
                         javaString(env_, "/ctx")));
    EXPECT_TRUE(collected(weakCtx));
    EXPECT_EQ(g_support->lookupWebApp("/ctx"), nullptr);
    // The rejected call receives a real object, so the test can show that a refusal keeps no
    // reference to it.
    jobject evil = newWebApplication("/bad");
    jobject weakEvil = weakOf(evil);
    // A valid /bad is added first, so the checks below can tell that refusing the two contexts
    // with dot segments leaves it untouched.
    ASSERT_TRUE(addWebApp(address, "/bad", root_, nullptr));
    EXPECT_FALSE(addWebApp(address, "/bad/../etc", root_, evil));
    EXPECT_FALSE(addWebApp(address, "/bad/./x", root_, nullptr));
    env_->DeleteLocalRef(evil);
    EXPECT_TRUE(collected(weakEvil));
    EXPECT_NE(g_support->lookupWebApp("/bad"), nullptr);
    EXPECT_EQ(g_support->lookupWebApp("/bad/../etc"), nullptr);

    delete g_support;
    // Cleared right after the delete, because the NameTrans function stays registered and tests
    // this pointer before using it.
    g_support = nullptr;
    EXPECT_EQ(VqJavaUtil::cbDepth(), 0);
}

}  // namespace
