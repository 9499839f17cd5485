// Access control of the web server stand-in: reference-counted lists of rules for web
// applications, user databases of crypt(3) hashes per virtual server, and the built-in PathCheck
// "check-acl" that enforces a virtual server's list with HTTP Basic authentication. A rule of an
// authentication method the server cannot check refuses every request it covers.
#include <crypt.h>
#include <strings.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "host_internal.h"

namespace {

// Where several rules cover a request, all of them must be satisfied, since checkAcl and
// authorizeUser stop at the first that fails. With login and refuseAll both false, a rule asks for
// nothing.
struct AclRule {
    std::string context;
    std::string pattern;
    bool login = false;  // Basic authentication is required
    // The application asked for a method the server cannot check (a client certificate, say):
    // nobody passes, rather than everybody.
    bool refuseAll = false;
    std::string realm;
    // The name of a database, not a path: databaseFile turns it into a file through the virtual
    // server's configuration.
    std::string database;
    std::vector<std::string> methods;  // empty: all
    std::vector<std::string> roles;    // empty: any user of the database
};

// Trims spaces and tabs and drops blank items, so "GET, ,POST" gives GET and POST. A null text
// gives an empty list, which a rule reads as no limit on methods or roles.
std::vector<std::string> splitList(const char* text) {
    std::vector<std::string> out;
    if (text == nullptr) return out;
    std::stringstream list(text);
    for (std::string item; std::getline(list, item, ',');) {
        size_t first = item.find_first_not_of(" \t");
        size_t last = item.find_last_not_of(" \t");
        if (first != std::string::npos) out.push_back(item.substr(first, last - first + 1));
    }
    return out;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The path of uri inside the context, or false when uri lies outside it.
bool insideContext(const std::string& context, const std::string& uri, std::string& rest) {
    if (context.empty() || context == "/") {
        rest = uri;
        return true;
    }
    // For context "/app", "/app/x" leaves "/x" and "/app" leaves "", both inside; "/apple" leaves
    // "le" and is refused by the last line, as a match must end at a path boundary.
    if (!startsWith(uri, context)) return false;
    rest = uri.substr(context.size());
    // A context ending in a slash took that slash out of rest; it is put back so that patterns
    // still compare against a path with a leading slash.
    if (context.back() == '/') rest.insert(0, "/");
    return rest.empty() || rest[0] == '/';
}

// Tests context, then method, then the pattern in one of four forms: whole context, folder,
// extension or exact path. Patterns see the path inside the context, not the full uri.
bool covers(const AclRule& rule, const std::string& uri, const std::string& method) {
    std::string rest;
    if (!insideContext(rule.context, uri, rest)) return false;
    if (!rule.methods.empty()) {
        bool listed = false;
        for (const std::string& m : rule.methods)
            listed |= strcasecmp(m.c_str(), method.c_str()) == 0;
        if (!listed) return false;
    }
    const std::string& p = rule.pattern;
    if (p == "/" || p == "/*") return true;
    if (p.size() > 2 && p.compare(p.size() - 2, 2, "/*") == 0) {
        std::string folder = p.substr(0, p.size() - 2);
        return rest == folder || startsWith(rest, folder + "/");
    }
    if (startsWith(p, "*.")) {
        // "*.jsp" becomes ".jsp" and is compared, case included, with the end of the last path
        // segment. The segment must be longer than the extension, so "/a/.jsp" is not covered.
        std::string ext = p.substr(1);
        size_t slash = rest.rfind('/');
        std::string last = slash == std::string::npos ? rest : rest.substr(slash + 1);
        return last.size() > ext.size() &&
               last.compare(last.size() - ext.size(), ext.size(), ext) == 0;
    }
    return rest == p;
}

struct UserEntry {
    std::string hash;
    std::vector<std::string> roles;
};

// The file a virtual server's database name stands for; "" when it has none.
std::string databaseFile(const VqVirtualServer* vs, const char* database) {
    if (vs == nullptr || database == nullptr || *database == '\0') return "";
    // A database called "staff" is looked up as the configuration variable "userdb-staff".
    const char* file = INTvs_lookup_config_var(vs, (std::string("userdb-") + database).c_str());
    return file == nullptr ? "" : file;
}

// What findUser found of a user in a database.
enum class UserLookup { kUnreadable, kAbsent, kFound };

// Reads the file from the start on each call, so an edit counts from the next lookup. The first
// line with the user's name wins, and out is filled only for kFound. A null user or a database
// with no file counts as unreadable.
UserLookup findUser(const VqVirtualServer* vs, const char* database, const char* user,
                    UserEntry& out) {
    std::string file = databaseFile(vs, database);
    if (file.empty() || user == nullptr) return UserLookup::kUnreadable;
    std::ifstream in(file);
    if (!in) return UserLookup::kUnreadable;
    for (std::string line; std::getline(in, line);) {
        // Without this, a file with CRLF line ends would leave a carriage return on the last role,
        // or on the hash when there are no roles.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t c1 = line.find(':');
        if (c1 == std::string::npos || line.compare(0, c1, user) != 0 || c1 != std::strlen(user))
            continue;
        size_t c2 = line.find(':', c1 + 1);
        // Fields are name, hash and an optional role list. In "ann:H:ops" the colons are at 3 and
        // 5, so the hash is the 5 - 3 - 1 = 1 character from position 4.
        out.hash = line.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
        out.roles = c2 == std::string::npos ? std::vector<std::string>{}
                                            : splitList(line.substr(c2 + 1).c_str());
        return UserLookup::kFound;
    }
    return UserLookup::kAbsent;
}

// Compares every byte whatever differs first, so the time says nothing of the hash.
bool sameText(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    // Starting from 1 for unequal lengths keeps a mere common prefix from matching; the loop only
    // adds bits and cannot clear it.
    unsigned char diff = a.size() == n ? 0 : 1;
    for (size_t i = 0; i < n && i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool passwordMatches(const std::string& hash, const char* password) {
    if (hash.empty() || hash[0] == '*' || hash[0] == '!') return false;  // locked entries
    // crypt_r works in this caller's own block, so threads do not share a result buffer. The
    // returned text may lie inside the block, which therefore has to live until the comparison is
    // done.
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    // The stored hash doubles as the setting: it names the method and salt, so the right password
    // produces the same text again.
    const char* made = crypt_r(password, hash.c_str(), data.get());
    if (made == nullptr || made[0] == '*') return false;
    return sameText(hash, made);
}

// No wanted roles, or "*" among them, accepts a user who holds no role at all; otherwise one
// exact, case-sensitive match is enough.
bool holdsOneOf(const std::vector<std::string>& held, const std::vector<std::string>& wanted) {
    if (wanted.empty()) return true;
    for (const std::string& w : wanted) {
        if (w == "*") return true;
        for (const std::string& h : held)
            if (h == w) return true;
    }
    return false;
}

}  // namespace

// A list starts with one reference, its creator's, and the ACL_ListDecrement that drops the last
// one deletes it. The mutex guards the rules only; the count is atomic.
struct ACLListHandle {
    std::atomic<int> refs{1};
    std::mutex m;
    std::vector<AclRule> rules;

    // Works on a copy so that matching, and the file reads that follow, run without the lock and
    // are not disturbed by a concurrent ACL_ListConcat.
    std::vector<AclRule> snapshot() {
        std::lock_guard<std::mutex> guard(m);
        return rules;
    }
};

namespace {

// Gives no rules for a null list or uri. A null method is taken as "", which matches only rules
// that list no methods.
std::vector<AclRule> coveringRules(ACLListHandle* list, const char* uri, const char* method) {
    std::vector<AclRule> out;
    if (list == nullptr || uri == nullptr) return out;
    for (AclRule& rule : list->snapshot())
        if (covers(rule, uri, method == nullptr ? "" : method)) out.push_back(std::move(rule));
    return out;
}

// VQ_ACL_REFUSED for want of a login or a role, VQ_ACL_NOT_EVALUATED when a database cannot be
// read, else VQ_ACL_ALLOWED.
VqAclVerdict authorizeUser(const std::vector<AclRule>& rules, const VqVirtualServer* vs,
                           const char* user) {
    for (const AclRule& rule : rules) {
        // Comes before the login test because such a rule has login unset and would otherwise be
        // skipped as if it asked for nothing.
        if (rule.refuseAll) return VQ_ACL_REFUSED;
        if (!rule.login) continue;
        if (user == nullptr) return VQ_ACL_REFUSED;
        UserEntry entry;
        const UserLookup found = findUser(vs, rule.database.c_str(), user, entry);
        // Kept apart from a refusal so that checkAcl can answer 500 for a server fault and 403 for
        // a user without the rights.
        if (found == UserLookup::kUnreadable) return VQ_ACL_NOT_EVALUATED;
        if (found == UserLookup::kAbsent || !holdsOneOf(entry.roles, rule.roles))
            return VQ_ACL_REFUSED;
    }
    return VQ_ACL_ALLOWED;
}

// Stops at the first "=" and drops leftover bits; any other character outside the alphabet makes
// the whole result empty.
std::string decodeBase64(const std::string& text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=')
            break;
        else
            return "";
        // Each character adds six bits, and a byte is taken as soon as eight are there. For "QT"
        // the values 16 and 19 give 1043 in 12 bits; shifting right by 4 yields 65, "A". Bits
        // already used move up and are masked off.
        value = (value << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((value >> bits) & 0xFF);
        }
    }
    return out;
}

// The realm as it may stand inside the quoted challenge.
std::string challengeRealm(const std::string& realm) {
    // Characters that could end the quoted string or the header line are dropped, not escaped. The
    // cast to unsigned keeps bytes above 0x7F from looking negative and being dropped as control
    // characters.
    std::string out;
    for (char c : realm)
        if (static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\' && c != 0x7F) out += c;
    return out;
}

// The rules of the virtual server's list that cover the request, read while a reference of the
// list is held (the configuration may replace the list meanwhile).
std::vector<AclRule> serverRules(VqVirtualServer* vs, VqRequest* rq) {
    ACLListHandle* list = nullptr;
    {
        // Lookup and increment form one step under the lock; between them a replacement could
        // otherwise release the last reference. Code that replaces the list has to hold the same
        // mutex.
        std::lock_guard<std::mutex> guard(vqhost::aclListMutex());
        list = static_cast<ACLListHandle*>(INTvs_get_acllist(vs));
        ACL_ListIncrement(list);
    }
    std::vector<AclRule> rules = coveringRules(list, INTpblock_findval("uri", rq->reqpb),
                                               INTpblock_findval("method", rq->reqpb));
    // The rules are copies, so they stay valid after the reference is given back.
    ACL_ListDecrement(nullptr, list);
    return rules;
}

// Works in order: rules that refuse everybody, then the password, then roles. Without a login rule
// among those that cover the request it takes no action and sets no user.
int checkAcl(VqPblock*, VqSession* sn, VqRequest* rq) {
    VqVirtualServer* vs = INTrequest_get_vs(rq);
    std::vector<AclRule> rules = serverRules(vs, rq);
    const AclRule* login = nullptr;
    for (const AclRule& rule : rules) {
        // No credentials could pass, so none are asked for.
        if (rule.refuseAll) {
            INThttp_status(sn, rq, 403, nullptr);
            return VQ_REQ_ABORTED;
        }
        // The first login rule supplies the realm of the challenge, even if a later rule is the
        // one that fails.
        if (rule.login && login == nullptr) login = &rule;
    }
    if (login == nullptr) return VQ_REQ_NOACTION;

    std::string user, password;
    const char* header = INTpblock_findval("authorization", rq->headers);
    if (header != nullptr && strncasecmp(header, "basic ", 6) == 0) {
        std::string pair = decodeBase64(header + 6);
        // Splits at the first colon, so a password may contain colons. A pair with a NUL byte is
        // ignored, because c_str() would pass on a shortened name or password.
        size_t colon = pair.find(':');
        if (colon != std::string::npos && pair.find('\0') == std::string::npos) {
            user = pair.substr(0, colon);
            password = pair.substr(colon + 1);
        }
    }
    // The same name and password must pass in the database of each login rule; the first failure
    // ends the loop. Missing or malformed credentials leave user empty and lead straight to the
    // 401.
    bool known = !user.empty();
    for (const AclRule& rule : rules) {
        if (!known) break;
        if (!rule.login) continue;
        int r = ACL_Authenticate(user.c_str(), password.c_str(), vs, rule.database.c_str(), 0);
        if (r == VQ_ACL_DB_UNREADABLE) {
            INTlog_ereport(VQ_LOG_FAILURE, "user database %s of %s cannot be read",
                           rule.database.c_str(), INTvs_get_id(vs));
            INThttp_status(sn, rq, 500, nullptr);
            return VQ_REQ_ABORTED;
        }
        known = r == VQ_ACL_PASSWORD_OK;
    }
    if (!known) {
        std::string realm = challengeRealm(login->realm.empty() ? login->context : login->realm);
        pblock_nvreplace("www-authenticate", ("Basic realm=\"" + realm + "\"").c_str(),
                         rq->srvhdrs);
        INThttp_status(sn, rq, 401, nullptr);
        return VQ_REQ_ABORTED;
    }
    // Roles are judged only after the password has passed, so a 403 here concerns a proven user.
    // The database is read again, so it can still turn out unreadable and give 500.
    const VqAclVerdict verdict = authorizeUser(rules, vs, user.c_str());
    if (verdict != VQ_ACL_ALLOWED) {
        INThttp_status(sn, rq, verdict == VQ_ACL_REFUSED ? 403 : 500, nullptr);
        return VQ_REQ_ABORTED;
    }
    // Set only once password and roles have both passed, so a refused request does not get a user
    // name from here.
    pblock_nvreplace("auth-type", "basic", rq->vars);
    pblock_nvreplace("auth-user", user.c_str(), rq->vars);
    return VQ_REQ_PROCEED;
}

}  // namespace

namespace vqhost {

// A function-local static is built on first use, and the language makes that safe between threads,
// so the order in which files are initialised does not matter.
std::mutex& aclListMutex() {
    static std::mutex m;
    return m;
}

void registerAclBuiltins() {
    INTfunc_insert("check-acl", checkAcl);
}

}  // namespace vqhost

// Returns a new list of one rule whose single reference belongs to the caller, or null without a
// URL pattern. The unnamed parameters are ignored.
extern "C" ACLListHandle* ACL_GenerateWebAppACL(void*, const char* contextPath,
                                                const char* urlPattern, const char* method,
                                                const char* realm, const char* database,
                                                const char* methods, const char* roles, const char*,
                                                const char*, const char*) {
    if (urlPattern == nullptr || *urlPattern == '\0') return nullptr;
    AclRule rule;
    rule.context = contextPath == nullptr ? "" : contextPath;
    rule.pattern = urlPattern;
    // A null, empty or "none" method leaves both flags false; otherwise exactly one is set: login
    // for Basic in any letter case, refuseAll for the rest.
    if (method != nullptr && *method != '\0' && strcasecmp(method, "none") != 0) {
        rule.login = strcasecmp(method, "basic") == 0;
        rule.refuseAll = !rule.login;
    }
    if (rule.refuseAll)
        INTlog_ereport(VQ_LOG_FAILURE,
                       "web application %s asks for authentication method %s, which this server "
                       "cannot check: every request its pattern %s covers is refused (403)",
                       rule.context.empty() ? "/" : rule.context.c_str(), method, urlPattern);
    rule.realm = realm == nullptr ? "" : realm;
    rule.database = database == nullptr ? "" : database;
    rule.methods = splitList(methods);
    rule.roles = splitList(roles);
    auto* list = new ACLListHandle;
    list->rules.push_back(std::move(rule));
    return list;
}

// Appends copies of src's rules to dst and returns dst's new number of rules, or -1 for a null
// list. src and both reference counts stay as they were.
extern "C" int ACL_ListConcat(void*, ACLListHandle* dst, ACLListHandle* src, int) {
    if (dst == nullptr || src == nullptr) return -1;
    if (dst == src) {
        std::lock_guard<std::mutex> guard(dst->m);
        // A vector cannot insert a range of its own elements, so joining a list to itself goes
        // through a copy.
        std::vector<AclRule> copy = dst->rules;
        dst->rules.insert(dst->rules.end(), copy.begin(), copy.end());
        return int(dst->rules.size());
    }
    // src's lock is released before dst's is taken, so two threads joining the same pair in
    // opposite directions cannot deadlock.
    std::vector<AclRule> added = src->snapshot();
    std::lock_guard<std::mutex> guard(dst->m);
    dst->rules.insert(dst->rules.end(), added.begin(), added.end());
    return int(dst->rules.size());
}

extern "C" void ACL_ListDecrement(void*, ACLListHandle* list) {
    // fetch_sub returns the count before the subtraction, so just one caller sees 1 and deletes.
    if (list != nullptr && list->refs.fetch_sub(1) == 1) delete list;
}

// The list must be kept alive during the call, by a reference already held or by the lock under
// which it was found.
extern "C" void ACL_ListIncrement(ACLListHandle* list) {
    if (list != nullptr) ++list->refs;
}

// An unknown user and a wrong password give the same answer; only a database that cannot be read,
// or has no file configured, is told apart.
extern "C" int ACL_Authenticate(const char* user, const char* password, const VqVirtualServer* vs,
                                const char* database, int) {
    if (user == nullptr || password == nullptr) return VQ_ACL_PASSWORD_WRONG;
    UserEntry entry;
    switch (findUser(vs, database, user, entry)) {
        case UserLookup::kUnreadable:
            return VQ_ACL_DB_UNREADABLE;
        case UserLookup::kAbsent:
            return VQ_ACL_PASSWORD_WRONG;
        case UserLookup::kFound:
            break;
    }
    return passwordMatches(entry.hash, password) ? VQ_ACL_PASSWORD_OK : VQ_ACL_PASSWORD_WRONG;
}

// Checks only that the configuration names a file, without opening it. The handle is the virtual
// server itself, so the caller has nothing to free.
extern "C" int ACL_UserDBLookup(void*, const VqVirtualServer* vs, const char* database,
                                void** handle) {
    std::string file = databaseFile(vs, database);
    if (file.empty()) return VQ_ACL_DB_MISSING;
    if (handle != nullptr) *handle = const_cast<VqVirtualServer*>(vs);
    return VQ_ACL_DB_FOUND;
}

extern "C" int ACL_IsUserInRole(const VqVirtualServer* vs, const char* database, const char* user,
                                const char* role) {
    UserEntry entry;
    // An unreadable database or unknown user counts as not holding the role. Unlike in a rule, "*"
    // has no special meaning here.
    if (role == nullptr || findUser(vs, database, user, entry) != UserLookup::kFound) return 0;
    for (const std::string& held : entry.roles)
        if (held == role) return 1;
    return 0;
}

extern "C" int ACL_IsAuthRequired(ACLListHandle* list, const char* uri, const char* method) {
    for (const AclRule& rule : coveringRules(list, uri, method))
        if (rule.login || rule.refuseAll) return 1;
    return 0;
}

// Checks no password: the caller has to have authenticated user already. A null user is allowed
// where no covering rule needs a login, and refused where one does.
extern "C" int ACL_Authorize(ACLListHandle* list, const VqVirtualServer* vs, const char* uri,
                             const char* method, const char* user) {
    return authorizeUser(coveringRules(list, uri, method), vs, user);
}
