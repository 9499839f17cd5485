// The servlet registry by URI, host, address and default; the URI patterns against expr's reading
// of a basic regular expression; registrations racing lookups.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "servlet_patterns.h"
#include "vq_servlet_server_impl.h"
#include "vqtest/command.h"

namespace {

void* entity(intptr_t v) {
    return reinterpret_cast<void*>(v);
}

// Each test gets its own tables, as the process-wide instance would keep registrations between
// tests.
class WebServletRegistry : public ::testing::Test {
  protected:
    VqServletServerImpl server_;

    int find(const char* uri, const char* host, const char* address, intptr_t* found) {
        const std::string before = uri;
        VqServlet* servlet = nullptr;
        const int n = server_.findServletURI_ex(uri, host, address, &servlet, server_.uriTable());
        EXPECT_EQ(before, uri) << "the URI text must be left as it was";
        *found = servlet != nullptr ? reinterpret_cast<intptr_t>(servlet->getEntityObject()) : 0;
        return n;
    }
    void mark(const char* uri, const char* host, const char* address, intptr_t e) {
        std::string h = host != nullptr ? host : "", a = address != nullptr ? address : "";
        server_.markServletURI(uri, host != nullptr ? &h[0] : nullptr,
                               address != nullptr ? &a[0] : nullptr, entity(e), "/p", "/base");
    }
};

TEST_F(WebServletRegistry, PrefixesEndBeforeASlashAndTheRootIsOnlyItself) {
    mark("/app", nullptr, nullptr, 7);
    mark("/", nullptr, nullptr, 9);
    struct {
        const char* uri;
        int length;
        intptr_t servlet;
    } cases[] = {
        {"/app/x/y", 4, 7}, {"/app", 0, 7},  {"/app/", 4, 7}, {"/apple", -1, 0}, {"/", 0, 9},
        {"/x", -1, 0},      {"/x/y", -1, 0}, {"", -1, 0},     {"app", -1, 0},
    };
    for (const auto& c : cases) {
        intptr_t found = 0;
        EXPECT_EQ(c.length, find(c.uri, nullptr, nullptr, &found)) << c.uri;
        EXPECT_EQ(c.servlet, found) << c.uri;
    }
    EXPECT_EQ(-1,
              server_.findServletURI_ex(nullptr, nullptr, nullptr, nullptr, server_.uriTable()));
    // A constant text works: the lookup never writes into the caller's URI.
    EXPECT_EQ(4, server_.findServletURI("/app/z", nullptr, nullptr, nullptr));
}

TEST_F(WebServletRegistry, HostThenShortHostThenAddressThenDefault) {
    mark("/h", "www.example.com:8080", nullptr, 1);
    mark("/h", nullptr, "10.0.0.1", 2);
    mark("/h", nullptr, nullptr, 3);
    struct {
        const char* host;
        const char* address;
        intptr_t servlet;
    } cases[] = {
        {"www.example.com:8080", "10.0.0.1", 1},
        {"www", "10.0.0.1", 1},              // the short name reaches the host's servlet
        {"www.other.org", nullptr, 1},       // so does any name with that first label
        {"web.example.com", "10.0.0.1", 3},  // a host table is there: the address is not tried
        {nullptr, "10.0.0.1", 2},
        {nullptr, "10.0.0.2", 3},
        {nullptr, nullptr, 3},
    };
    for (const auto& c : cases) {
        intptr_t found = 0;
        EXPECT_EQ(0, find("/h", c.host, c.address, &found));
        EXPECT_EQ(c.servlet, found)
            << (c.host ? c.host : "-") << " " << (c.address ? c.address : "-");
    }
}

TEST_F(WebServletRegistry, ReplacingAndRemovingHandBackThePreviousEntity) {
    std::string host = "a.example";
    EXPECT_EQ(nullptr,
              server_.markServletURI("/r", &host[0], nullptr, entity(1), nullptr, nullptr));
    EXPECT_EQ(entity(1), server_.markServletURI("/r", &host[0], nullptr, entity(2), "/p", nullptr));
    intptr_t found = 0;
    EXPECT_EQ(0, find("/r", "a", nullptr, &found));
    EXPECT_EQ(2, found) << "the short name follows the replacement";
    EXPECT_EQ(entity(2),
              server_.markServletURI("/r", &host[0], nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(-1, find("/r", "a.example", nullptr, &found));
    EXPECT_EQ(-1, find("/r", "a", nullptr, &found)) << "the short name went with the servlet";

    // Two hosts sharing a first label: removing the one the short name does not point at leaves
    // the other reachable by it.
    std::string b = "a.other";
    server_.markServletURI("/r", &host[0], nullptr, entity(4), nullptr, nullptr);
    server_.markServletURI("/r", &b[0], nullptr, entity(5), nullptr, nullptr);
    server_.markServletURI("/r", &host[0], nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(0, find("/r", "a", nullptr, &found));
    EXPECT_EQ(5, found);

    // Removing what was never registered answers 0 and leaves an empty entry behind.
    const unsigned long before = server_.uriTable()->entryCount();
    EXPECT_EQ(nullptr,
              server_.markServletURI("/never", nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(before + 1, server_.uriTable()->entryCount());
    EXPECT_EQ(-1, find("/never", nullptr, nullptr, &found));
    EXPECT_EQ(nullptr,
              server_.markServletURI(nullptr, nullptr, nullptr, entity(1), nullptr, nullptr));
}

TEST_F(WebServletRegistry, ServletRecordKeepsPathAndBaseFolder) {
    mark("/s", nullptr, nullptr, 3);
    VqServlet* servlet = nullptr;
    ASSERT_EQ(2, server_.findServletURI("/s/t", nullptr, nullptr, &servlet));
    ASSERT_NE(nullptr, servlet);
    EXPECT_STREQ("/p", servlet->getPath());
    EXPECT_STREQ("/base", servlet->getBaseDir());
    // A URI registered without entity (-1) is found, with no entity object.
    mark("/noentity", nullptr, nullptr, -1);
    ASSERT_EQ(0, server_.findServletURI("/noentity", nullptr, nullptr, &servlet));
    EXPECT_EQ(nullptr, servlet->getEntityObject());
}

TEST_F(WebServletRegistry, MappingsFollowOnlyWhereAMappingCoversTheUri) {
    // Removals and entity-less URIs always reach the mapping table; a servlet object only where a
    // mapping already covers the URI or a prefix of it.
    mark("/m", nullptr, nullptr, 1);
    EXPECT_EQ(-1, server_.findServletMapping("/m", nullptr, nullptr, nullptr));
    mark("/m", nullptr, nullptr, -1);
    EXPECT_EQ(0, server_.findServletMapping("/m", nullptr, nullptr, nullptr));
    mark("/m/sub", nullptr, nullptr, 2);
    VqServlet* servlet = nullptr;
    EXPECT_EQ(0, server_.findServletMapping("/m/sub", nullptr, nullptr, &servlet));
    EXPECT_EQ(entity(2), servlet->getEntityObject());
    mark("/m/sub", nullptr, nullptr, 0);
    EXPECT_EQ(2, server_.findServletMapping("/m/sub", nullptr, nullptr, nullptr));
}

// What the pattern list should answer for one pattern: expr gives the length of the longest match
// at the start of the URI (POSIX basic expressions through glibc), then the end rule applies.
int exprAnswer(const std::string& pattern, const std::string& uri) {
    const std::string out =
        vqtest::captureLine("expr " + vqtest::quote(uri) + " : " + vqtest::quote(pattern));
    const size_t length = std::stoul(out);
    if (length == 0) return -1;
    if (length == uri.size()) return 0;
    return uri[length] == '/' ? static_cast<int>(length) : -1;
}

TEST(WebServletPatterns, AgreeWithExprAndTheEndRule) {
    const char* patterns[] = {"/cgi/.*\\.sh", "/a[0-9]*",    "/x[yz]*",  "[a-z/]*", "/shop",
                              "/dir/[^/]*",   "/q\\{2,3\\}", ".*\\.jsp", "a*"};
    const char* uris[] = {
        "/cgi/run.sh", "/cgi/run.sh/extra", "/cgi/run.shx", "/a123/b",  "/a12x", "/xyzyz",
        "/xyzy",       "/shop/cart",        "/shopping",    "/dir/f/g", "/qqq",  "/qqqq",
        "/p/i.jsp",    "/p/i.jsp/more",     "/p/i.jspx",    "/",        "abc"};
    for (const char* p : patterns) {
        ServletPatterns list;
        ASSERT_EQ(1, list.add(p, entity(1))) << p;
        for (const char* u : uris) {
            void* found = nullptr;
            const int expected = exprAnswer(p, u);
            EXPECT_EQ(expected, list.find(u, &found)) << p << " on " << u;
            EXPECT_EQ(expected == -1 ? nullptr : entity(1), found) << p << " on " << u;
        }
    }
}

TEST(WebServletPatterns, FirstMatchWinsAtSignDroppedFullListAndBadPatterns) {
    ServletPatterns list;
    EXPECT_EQ(1, list.add("@/at/.*", entity(1)));
    EXPECT_EQ(1, list.add("/at/x", entity(2)));
    void* found = nullptr;
    EXPECT_EQ(0, list.find("/at/x", &found));
    EXPECT_EQ(entity(1), found);
    EXPECT_EQ(-1, list.find("@/at/x", nullptr));
    EXPECT_EQ(0, list.add(nullptr, entity(3)));
    EXPECT_EQ(0, list.add("/bad\\(", entity(3)));
    // A pattern without entity answers with its own text.
    EXPECT_EQ(1, list.add("/own", nullptr));
    EXPECT_EQ(0, list.find("/own", &found));
    EXPECT_STREQ("/own", static_cast<const char*>(found));
    for (int i = 3; i < ServletPatterns::kCapacity; ++i)
        EXPECT_EQ(1, list.add(("/p" + std::to_string(i)).c_str(), entity(i))) << i;
    EXPECT_EQ(0, list.add("/p33", entity(33))) << "the 33rd pattern is refused";
    EXPECT_EQ(-1, list.find("/p33", nullptr));
    EXPECT_EQ(0, list.find("/p31", &found));
    EXPECT_EQ(entity(31), found);
}

// Translations look URIs up while the engine registers and removes servlets and adds patterns;
// ThreadSanitizer runs this too.
TEST_F(WebServletRegistry, LookupsRaceRegistrations) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    std::atomic<long> hits{0};
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                VqServlet* servlet = nullptr;
                if (server_.findServletURI("/race/0/x", nullptr, nullptr, &servlet) >= 0) ++hits;
                std::string host = "h.example";
                server_.findServletURI("/race/1", &host[0], nullptr, nullptr);
                server_.findRegexpURI("/pat/7", nullptr);
            }
        });
    for (int round = 0; round < 200; ++round) {
        const std::string uri = "/race/" + std::to_string(round % 4);
        std::string host = "h.example";
        server_.markServletURI(uri.c_str(), &host[0], nullptr, entity(round + 1), "/p", nullptr);
        server_.markServletURI(uri.c_str(), nullptr, nullptr, entity(round + 1), "/p", nullptr);
        if (round % 3 == 0)
            server_.markServletURI(uri.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        if (round < ServletPatterns::kCapacity)
            server_.markRegexpURI(("/pat/" + std::to_string(round)).c_str(), entity(round + 1));
    }
    stop = true;
    for (auto& t : readers) t.join();
    void* found = nullptr;
    EXPECT_EQ(0, server_.findRegexpURI("/pat/7", &found));
    EXPECT_EQ(entity(8), found);
}

}  // namespace
