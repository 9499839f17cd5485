// CWebApp without a JVM: servlet mappings by path, extension and default as a table of cases,
// first-mapping-wins for every map, welcome pages against a temporary folder tree, error pages,
// authentication settings, and the web-application table destroying what it holds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "c_web_app.h"
#include "host_internal.h"
#include "vqapi.h"
#include "vqhost_seam.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

// Takes over a string that the web application handed back: copies it, frees it with
// INTsystem_free and nulls the caller's pointer, so a second call on the same variable frees
// nothing. A null pointer reads as "(none)", which lets the case tables expect "no string" as
// ordinary text.
std::string take(char*& text) {
    std::string value = text != nullptr ? text : "(none)";
    if (text != nullptr) INTsystem_free(text);
    text = nullptr;
    return value;
}

// AddServletPath takes the pattern as a writable char*, so a literal can't be passed directly; the
// call gets a local copy instead.
void map(CWebApp& app, const char* pattern, const char* servlet) {
    std::string text = pattern;
    app.AddServletPath(&text[0], servlet);
    EXPECT_EQ(text, pattern);  // the caller's text is never changed
}

TEST(ServletLayerWebAppTest, ServletOfAPath) {
    CWebApp app("/shop", "/srv/shop", nullptr);
    EXPECT_STREQ(app.GetObjectName(), "/shop");
    map(app, "/x/*", "wild");
    map(app, "/x", "exact");
    map(app, "/a/b", "ab");
    map(app, "/a/b/*", "ab-wild");  // entered as /a/b/, tried before /a/b
    map(app, "/a/b", "second");     // the first mapping stays
    map(app, "*.jsp", "jsp");
    map(app, "*.", "no-extension");  // not an extension mapping: a path pattern
    map(app, "/", "first-default");
    map(app, "/*", "default");  // the later default wins

    // The cases show the order of preference: a path pattern beats an extension, and an extension
    // beats the default. The path /dir/page.jsp/more/info matches *.jsp in its middle segment, so
    // the servlet path ends at page.jsp and the rest becomes path info.
    struct {
        const char* path;
        const char* servlet;
        const char* servletPath;
        // "(none)" stands for a null pointer, not an empty string. The path /x/ has nothing after
        // its slash, so its path info is null.
        const char* pathInfo;
        // -1 means that FindServlet left the variable as it was. A path pattern sets neither flag,
        // an extension match sets only bySuffix to 1, and the default sets bySuffix to 0 and
        // byDefault to 1.
        int bySuffix, byDefault;
    } const cases[] = {
        {"/x", "exact", "/x", "(none)", -1, -1},
        {"/x/", "wild", "/x/", "(none)", -1, -1},
        {"/x/y/z", "wild", "/x/", "/y/z", -1, -1},
        {"/a/b/c", "ab-wild", "/a/b/", "/c", -1, -1},
        {"/a/b", "ab", "/a/b", "(none)", -1, -1},
        {"/a/bc", "default", "/", "/a/bc", 0, 1},
        {"/page.jsp", "jsp", "/page.jsp", "(none)", 1, -1},
        {"/dir/page.jsp/more/info", "jsp", "/dir/page.jsp", "/more/info", 1, -1},
        {"/page.html", "default", "/", "/page.html", 0, 1},
        {"*.", "no-extension", "*.", "(none)", -1, -1},
    };
    for (const auto& c : cases) {
        std::string path = c.path;
        char *name = nullptr, *servletPath = nullptr, *pathInfo = nullptr;
        // These starting values are neither 0 nor 1, so the table can tell an untouched flag from
        // one that was set to 0.
        int bySuffix = -1, byDefault = -1;
        EXPECT_EQ(app.FindServlet(&path[0], name, servletPath, pathInfo, bySuffix, byDefault), 1)
            << c.path;
        EXPECT_EQ(take(name), c.servlet) << c.path;
        EXPECT_EQ(take(servletPath), c.servletPath) << c.path;
        EXPECT_EQ(take(pathInfo), c.pathInfo) << c.path;
        EXPECT_EQ(bySuffix, c.bySuffix) << c.path;
        EXPECT_EQ(byDefault, c.byDefault) << c.path;
        // The path went in through a writable pointer; it must read the same after the lookup as
        // before.
        EXPECT_EQ(path, c.path);
    }

    // An empty context gets the object name default_webapp. With no mappings at all the lookup
    // returns 0, yet it still sets both flags to 0, unlike a path match, which leaves them alone.
    CWebApp bare("", "/srv/root", nullptr);
    EXPECT_STREQ(bare.GetObjectName(), "default_webapp");
    std::string path = "/anything.jsp";
    char *name = nullptr, *servletPath = nullptr, *pathInfo = nullptr;
    int bySuffix = -1, byDefault = -1;
    EXPECT_EQ(bare.FindServlet(&path[0], name, servletPath, pathInfo, bySuffix, byDefault), 0);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(bySuffix, 0);
    EXPECT_EQ(byDefault, 0);
}

TEST(ServletLayerWebAppTest, MapsKeepTheirFirstValue) {
    CWebApp app("/shop", "/srv/shop", nullptr);
    app.AddMimeMap("svg", "image/svg+xml");
    app.AddMimeMap("svg", "text/plain");
    EXPECT_STREQ(app.mimeMap().find("svg"), "image/svg+xml");
    app.AddErrorPage(404, "/nf.html");
    app.AddErrorPage(404, "/other.html");
    // Codes are looked up as decimal text, so the negative number is found again under "-1". A
    // page comes back with the context path in front: /neg.html becomes /shop/neg.html.
    app.AddErrorPage(-1, "/neg.html");
    EXPECT_STREQ(app.MapErrorPage("404"), "/shop/nf.html");
    EXPECT_STREQ(app.MapErrorPage("-1"), "/shop/neg.html");
    EXPECT_EQ(app.MapErrorPage("500"), nullptr);
    EXPECT_EQ(app.MapErrorPage(nullptr), nullptr);
}

TEST(ServletLayerWebAppTest, AuthenticationSettings) {
    CWebApp app("/shop", "/srv/shop", nullptr);
    // The method is compared without regard to case. Form login shows only in RequiresFormAuth;
    // getAuthMethod then reports basic, while a method such as digest is reported under its own
    // name.
    app.SetupAuthentication("FoRm", "realm", "db");
    EXPECT_EQ(app.RequiresFormAuth(), 1);
    EXPECT_STREQ(app.getAuthMethod(), "basic");
    app.SetupAuthentication(nullptr, nullptr, nullptr);  // null leaves every setting
    EXPECT_STREQ(app.getAuthMethod(), "basic");
    CWebApp plain("/p", "/srv/p", nullptr);
    plain.SetupAuthentication("digest", nullptr, nullptr);
    EXPECT_EQ(plain.RequiresFormAuth(), 0);
    EXPECT_STREQ(plain.getAuthMethod(), "digest");
    EXPECT_EQ(plain.getAclList(), nullptr);
}

TEST(ServletLayerWebAppTest, WelcomePagesFromTheFolder) {
    vqtest::TempDir dir("webapp");
    const std::string root = dir.path();
    ASSERT_EQ(mkdir((root + "/docs").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/plain").c_str(), 0755), 0);
    vqtest::writeFile(dir / "docs/index.jsp", "<%-- page --%>");
    // The file name really starts with a space. It exists only to match the untrimmed second entry
    // of "x.jsp, index.html".
    vqtest::writeFile(dir / "docs/ index.html", "a name with a space");
    vqtest::writeFile(dir / "plain/index.html", "hello");
    CWebApp app("/ctx", root.c_str(), nullptr);
    // This is the only mapping, so index.jsp resolves to a servlet while the .html pages are found
    // with a null servlet and a null servlet path.
    map(app, "*.jsp", "jsp");

    struct {
        const char* list;
        std::string folder;
        std::string page;
        const char* servlet;
        const char* servletPath;
    } const cases[] = {
        // Only the second exists: it is the page, and its extension's servlet serves it.
        {"index.html,index.jsp", root + "/docs", root + "/docs/index.jsp", "jsp",
         "/docs/index.jsp"},
        {"index.html,index.jsp", root + "/docs/", root + "/docs/index.jsp", "jsp",
         "/docs/index.jsp"},
        // Entries are not trimmed: " index.html" names another file.
        {"index.jsp, index.html", root + "/plain", "(none)", "(none)", "(none)"},
        {"x.jsp, index.html", root + "/docs", root + "/docs/ index.html", "(none)", "(none)"},
        {"index.html", root + "/plain", root + "/plain/index.html", "(none)", "(none)"},
        // An empty entry names the folder itself, which exists.
        {",", root, root + "/", "(none)", "(none)"},
    };
    for (const auto& c : cases) {
        // A new list replaces the previous one. If lists added up, the index.html of the first
        // case would be found in /plain by the third case, which expects no page.
        app.AddIndexPageList(c.list);
        std::string folder = c.folder;
        // Both pointers start as a non-null dummy, so a "(none)" result proves that the call
        // itself wrote null. If it left one untouched, take would read and free address 1.
        char* name = reinterpret_cast<char*>(1);
        char* servletPath = reinterpret_cast<char*>(1);
        char* page = app.ApplyIndexPageList(&folder[0], name, servletPath);
        EXPECT_EQ(take(page), c.page) << c.list << " in " << c.folder;
        EXPECT_EQ(take(name), c.servlet) << c.list;
        EXPECT_EQ(take(servletPath), c.servletPath) << c.list;
    }
    // Empty entries keep their place in the array, and a null pointer marks its end: "a,,b" gives
    // "a", "", "b", null.
    app.AddIndexPageList("a,,b");
    char* const* pages = app.getIndexPages();
    ASSERT_NE(pages, nullptr);
    EXPECT_STREQ(pages[0], "a");
    EXPECT_STREQ(pages[1], "");
    EXPECT_STREQ(pages[2], "b");
    EXPECT_EQ(pages[3], nullptr);
    // A null list removes the welcome pages, after which even a folder that holds index.html
    // yields no page.
    app.AddIndexPageList(nullptr);
    EXPECT_EQ(app.getIndexPages(), nullptr);
    std::string folder = root + "/plain";
    char *name = nullptr, *servletPath = nullptr;
    EXPECT_EQ(app.ApplyIndexPageList(&folder[0], name, servletPath), nullptr);
}

// Gives the two directive function names something to be registered with. The test only inspects
// the published directives and sends no request.
int unusedService(VqPblock*, VqSession*, VqRequest*) {
    return VQ_REQ_NOACTION;
}

// The directives of one class in the object: "fn name=value ..." each, parameters sorted.
std::vector<std::string> directives(VqObject* object, int directiveClass) {
    std::vector<std::string> out;
    for (const Directive& d : object->directives[directiveClass]) {
        std::vector<std::string> pairs;
        // The parameters sit in hash buckets with a chain in each, so the walk meets them in
        // bucket order; sorting the pairs afterwards makes the text predictable. The fn entry is
        // left out because the text already starts with fnName.
        for (int b = 0; b < d.params->hsize; ++b)
            for (VqPbEntry* e = d.params->ht[b]; e != nullptr; e = e->next)
                if (std::string(e->param->name) != "fn")
                    pairs.push_back(std::string(e->param->name) + "=" + e->param->value);
        std::sort(pairs.begin(), pairs.end());
        std::string text = d.fnName;
        for (const auto& p : pairs) text += " " + p;
        out.push_back(text);
    }
    // Sorting the directives as well frees the expectations from insertion order: svg is added
    // before jsonl, but jsonl is expected first.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ServletLayerWebAppTest, PublishedAsAnObjectOfTheVirtualServer) {
    vqtest::TempDir dir("webapp-publish");
    INTfunc_insert("webapp-error-handler", unusedService);
    INTfunc_insert("VqServletService", unusedService);
    // An empty string means the start succeeded; otherwise the text appears in the failure
    // message.
    ASSERT_EQ(vqhost::startFromText("VirtualServer id=vs1\nObject name=default\n", dir.path()), "");
    VqVirtualServer* vs = conf_get_vs(0);
    ASSERT_NE(vs, nullptr);
    VqObjset* set = INTvs_get_httpd_objset(vs);

    CWebApp shop("/shop", "/srv/shop", nullptr);
    shop.AddMimeMap("svg", "image/svg+xml");
    shop.AddMimeMap("jsonl", "application/jsonl");
    shop.AddErrorPage(404, "/nf.html");
    shop.AddErrorPage(500, "/err.html");
    EXPECT_EQ(shop.AddToObjSet(vs), 0);
    VqObject* object = INTobjset_find_object(set, "/shop");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(directives(object, VQ_DIR_OBJECTTYPE),
              (std::vector<std::string>{"force-type content-type=application/jsonl ext=jsonl",
                                        "force-type content-type=image/svg+xml ext=svg"}));
    // Two error pages still give a single directive, and it carries no parameters: the status
    // codes don't appear in the object.
    EXPECT_EQ(directives(object, VQ_DIR_ERROR), std::vector<std::string>{"webapp-error-handler"});
    EXPECT_EQ(directives(object, VQ_DIR_SERVICE), std::vector<std::string>{"VqServletService"});

    // The default web application has neither MIME types nor error pages.
    CWebApp root("", "/srv/root", nullptr);
    EXPECT_EQ(root.AddToObjSet(vs), 0);
    VqObject* rootObject = INTobjset_find_object(set, "default_webapp");
    ASSERT_NE(rootObject, nullptr);
    EXPECT_TRUE(directives(rootObject, VQ_DIR_OBJECTTYPE).empty());
    EXPECT_TRUE(directives(rootObject, VQ_DIR_ERROR).empty());
    EXPECT_EQ(directives(rootObject, VQ_DIR_SERVICE).size(), 1u);

    // Published again under the same name: the first object stays, the second is freed.
    CWebApp again("/shop", "/srv/other", nullptr);
    EXPECT_EQ(again.AddToObjSet(vs), 0);
    // Compares addresses, not contents: the object found must be the very one published first.
    EXPECT_EQ(INTobjset_find_object(set, "/shop"), object);
    // Comes after the last use of vs, set and the objects found through them.
    vqhost::shutdownServer();
}

TEST(ServletLayerWebAppTest, TheTableDestroysItsWebApplications) {
    // Under AddressSanitizer a web application the table failed to destroy is a reported leak.
    CWebAppHash table(64);
    for (const char* context : {"/a", "/a/b", ""}) {
        auto* app = new CWebApp(context, "/srv", nullptr);
        std::string pattern = "/x/*";
        // The mapping, the page list and the authentication settings give the application
        // something of its own to release, so the leak check covers more than the bare object.
        app->AddServletPath(&pattern[0], "x");
        app->AddIndexPageList("index.html,index.jsp");
        app->SetupAuthentication("basic", "realm", "db");
        // From here on the table owns the application; nothing in the test deletes it.
        ASSERT_EQ(table.insert(context, app), 1);
    }
    EXPECT_EQ(table.entryCount(), 3u);
    auto* found = static_cast<CWebApp*>(table.lookup("/a/b"));
    ASSERT_NE(found, nullptr);
    // The lengths leave out the terminating zero: "/a/b" and "/srv" are both four characters long.
    EXPECT_EQ(found->GetContextPathLen(), 4);
    EXPECT_EQ(found->GetAppDirLen(), 4);
}

}  // namespace
