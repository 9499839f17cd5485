// Translation of a request to a web application, a registered servlet or a URI pattern, and the
// request variables that describe the match.
#include "servlet_name_trans.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "vq_servlet_server_impl.h"

// Finds what will serve a request's URI and records the match in the request's variables and
// entity fields. VqServletNameTrans cuts a ';' parameter off the URI and asks the virtual server's
// web applications through WebAppNameTrans; if they do not claim the request, it tries servlet
// mappings, servlet URIs and URI patterns in that order. InsertUrlEncodedSessionId settles the cut
// parameter after a match. doVSConsistencyCheck repeats the web application mapping when the
// request's generation differs from the entry's, and deriveScriptName works out the script
// variables from the URI and the path.
int g_webAppSlot = -1;

namespace {

void trace(VqRequest* rq, const char* name, const char* key) {
    INTrequest_trace_point(rq, name, key);
}

void setVar(VqRequest* rq, const char* name, const char* value) {
    pblock_nvreplace(name, value, rq->vars);
}

void setVar(VqRequest* rq, const char* name, const std::string& value) {
    pblock_nvreplace(name, value.c_str(), rq->vars);
}

}  // namespace

// Judges the first word alone, ignoring case: leading white space is skipped, and white space or
// punctuation ends the word. " Yes, please" is true, "off;x" is false, and "maybe", an empty text
// or one that opens with punctuation is not a boolean word.
BooleanWord readBooleanWord(const char* text) {
    if (text == nullptr) return kNotABooleanWord;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    size_t n = 0;
    while (text[n] != '\0' && !std::isspace(static_cast<unsigned char>(text[n])) &&
           !std::ispunct(static_cast<unsigned char>(text[n])))
        ++n;
    // The longest known word, "disabled", has 8 letters, so a longer one cannot match.
    if (n == 0 || n > 8) return kNotABooleanWord;
    const std::string word(text, n);
    for (const char* w : {"1", "y", "on", "yes", "true", "enable", "enabled"})
        if (strcasecmp(word.c_str(), w) == 0) return kTrueWord;
    for (const char* w : {"0", "n", "no", "off", "false", "disable", "disabled"})
        if (strcasecmp(word.c_str(), w) == 0) return kFalseWord;
    return kNotABooleanWord;
}

// Expects cut to point at the byte of the URI where the caller wrote 0 over a ';'. The ';' goes
// back first, so that the comparison can read the whole parameter. A session id is stored as
// JSESSIONID and the URI is cut again; any other parameter stays in the URI.
void InsertUrlEncodedSessionId(char* cut, VqRequest* rq) {
    if (cut == nullptr) return;
    *cut = ';';
    if (std::strncmp(cut, kSessionIdParameter, g_jsessionid_strlen) != 0) return;
    setVar(rq, "JSESSIONID", cut + g_jsessionid_strlen);
    *cut = '\0';
    if (char* ppath = INTpblock_findval("ppath", rq->vars)) {
        // ppath is a text of its own that cutting the URI does not shorten, so it loses its last
        // ';' part separately.
        if (char* last = std::strrchr(ppath, ';')) *last = '\0';
    }
}

// A virtual server without an entry has no web applications to ask. Otherwise the answer is that
// of MatchServletMap, but VqServletNameTrans tells a claimed request by VQ_RQ_ATTR_WEBAPP, not by
// this code.
int WebAppNameTrans(VqPblock* pb, VqSession* sn, VqRequest* rq) {
    trace(rq, "WebAppNameTrans_start", "WebAppNameTrans-start");
    VqVirtualServer* vs = INTrequest_get_vs(rq);
    WebAppVSEntry* entry = webAppEntryOf(vs);
    if (entry == nullptr) {
        trace(rq, "WebAppNameTrans_noaction", "WebAppNameTrans-noaction");
        return VQ_REQ_NOACTION;
    }
    const int rc =
        entry->support->MatchServletMap(vs, INTvs_get_id(vs), entry->generation, pb, sn, rq);
    trace(rq, "WebAppNameTrans_finish", "WebAppNameTrans-finish");
    return rc;
}

// Returns 0 and leaves the request alone if it was mapped under the entry's present generation. A
// request mapped at 100 while the entry stands at 200 loses its old match variables and gets the
// result of a new mapping.
int doVSConsistencyCheck(const VqVirtualServer* vs, const char* id, WebAppVSEntry* entry,
                         VqPblock* pb, VqSession* sn, VqRequest* rq) {
    if (rq->generation == entry->generation) return 0;
    // Mapped afresh, as if for the first time: what the earlier mapping wrote must not outlive
    // it, or a servlet the new web applications no longer map would still be run.
    for (const char* name : {"name", "script-name", "servlet-path", "path-info"})
        while (VqParam* stale = INTpblock_fr(name, rq->vars, 1)) INTparam_free(stale);
    // The earlier mapping may have changed ppath, so matching starts again from the URI.
    if (const char* uri = INTpblock_findval("uri", rq->reqpb))
        pblock_nvreplace("ppath", uri, rq->vars);
    return entry->support->MatchServletMap(vs, id, entry->generation, pb, sn, rq);
}

// Answers VQ_REQ_ABORTED if the directive has no object name, and VQ_REQ_NOACTION if the request
// already carries that name, has no URI or matches nothing. The URI is edited in place, so each
// return after the cut has to put the ';' back or leave that to InsertUrlEncodedSessionId.
int VqServletNameTrans(VqPblock* pb, VqSession* sn, VqRequest* rq) {
    trace(rq, "ServletNameTrans_start", "ServletNameTrans-start");
    const char* objName = INTpblock_findval("name", pb);
    const char* current = INTpblock_findval("name", rq->vars);
    if (objName == nullptr) {
        char* text = rb_getProp("servlets.src.vqapi.ERR_NAMETRANS",
                                "Object name is missing in NameTrans (check your obj.conf)");
        INTlog_ereport(VQ_LOG_FAILURE, "%s", text);
        INTsystem_free(text);
        return VQ_REQ_ABORTED;
    }
    // Reset ahead of the early returns, so that no entity of a previous translation stays on the
    // request.
    rq->mark = 3;
    rq->entity = nullptr;
    rq->patternEntity = nullptr;
    if (current != nullptr && std::strcmp(current, objName) == 0) {
        trace(rq, "ServletNameTrans_noaction", "ServletNameTrans-noaction");
        return VQ_REQ_NOACTION;
    }
    char* uri = INTpblock_findval("uri", rq->reqpb);
    if (uri == nullptr) {
        trace(rq, "ServletNameTrans_noaction", "ServletNameTrans-noaction");
        return VQ_REQ_NOACTION;
    }
    // Matching must see the bare path: "/a/b;x=1" is looked up as "/a/b". The pointer cut
    // remembers where to restore the ';'.
    char* cut = std::strrchr(uri, ';');
    if (cut != nullptr) *cut = '\0';

    const int rc = WebAppNameTrans(pb, sn, rq);
    // A request claimed by a web application ends here whatever rc says, and the servlet registry
    // is not tried. Without VQ_REQ_PROCEED the URI gets its parameter back unread.
    if ((rq->attributes & VQ_RQ_ATTR_WEBAPP) != 0) {
        if (cut != nullptr) {
            if (rc == VQ_REQ_PROCEED)
                InsertUrlEncodedSessionId(cut, rq);
            else
                *cut = ';';
        }
        return rc;
    }

    const char* host = INTpblock_findval("host", rq->headers);
    char address[16];
    const char* addressText = nullptr;
    if (sn->localAddr != 0) {
        const auto* b = reinterpret_cast<const unsigned char*>(&sn->localAddr);
        std::snprintf(address, sizeof address, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
        addressText = address;
    }
    // The registry may change the host and address texts it is given: hand it copies.
    std::string hostCopy = host != nullptr ? host : "";
    std::string addressCopy = addressText != nullptr ? addressText : "";
    // A missing host or address is passed as null, which keeps it distinct from an empty text.
    char* h = host != nullptr ? &hostCopy[0] : nullptr;
    char* a = addressText != nullptr ? &addressCopy[0] : nullptr;

    VqServletServerImpl& server = VqServletServerImpl::_inst;
    VqServlet* servlet = nullptr;
    // A result below 0 means no match; otherwise it is the position that splits the URI further
    // down. Each later lookup runs only if those before it failed.
    int pos = server.findServletMapping(uri, h, a, &servlet);
    if (pos < 0) pos = server.findServletURI(uri, h, a, &servlet);
    const char* path = nullptr;
    const char* base = nullptr;
    if (pos >= 0 && servlet != nullptr) {
        path = servlet->getPath();
        base = servlet->getBaseDir();
        rq->entity = servlet->getEntityObject();
    }
    if (pos < 0) pos = server.findRegexpURI(uri, &rq->patternEntity);
    if (pos < 0) {
        // Within an SSI block a request that matched nothing is still taken, with its object name
        // set but no script-name or path-info written.
        if (rq->ssiBlock != nullptr) {
            rq->mark = 2;
            setVar(rq, "name", objName);
            if (cut != nullptr) *cut = ';';
            return VQ_REQ_PROCEED;
        }
        if (cut != nullptr) *cut = ';';
        trace(rq, "ServletNameTrans_noaction", "ServletNameTrans-noaction");
        return VQ_REQ_NOACTION;
    }
    rq->mark = 2;
    setVar(rq, "name", objName);
    // With pos 10, "/servlet/a/b" gives the script-name "/servlet/a" and the path-info "/b". With
    // pos 0 the whole URI is the script-name and no path-info is written.
    if (pos > 0) {
        setVar(rq, "script-name", std::string(uri, static_cast<size_t>(pos)));
        setVar(rq, "path-info", uri + pos);
    } else {
        setVar(rq, "script-name", uri);
    }
    if (path != nullptr) setVar(rq, "ppath", path);
    if (base != nullptr) setVar(rq, "ntrans-base", base);
    // Comes after the variables are set: it trims the ppath written above, while script-name and
    // path-info were copied from the URI without the parameter.
    InsertUrlEncodedSessionId(cut, rq);
    trace(rq, "ServletNameTrans_finish", "ServletNameTrans-finish");
    return VQ_REQ_PROCEED;
}

// Does two separate things: sets the sjava_ variables if the part of path beyond ntrans-base
// occurs in the URI, and sets script-name whenever there is a URI.
void deriveScriptName(VqRequest* rq) {
    const char* uriText = INTpblock_findval("uri", rq->reqpb);
    if (uriText == nullptr) return;
    const std::string uri = uriText;
    const char* pi = INTpblock_findval("path-info", rq->vars);
    const char* base = INTpblock_findval("ntrans-base", rq->vars);
    const char* path = INTpblock_findval("path", rq->vars);
    // The length test keeps the step past the base inside path.
    if (base != nullptr && pi == nullptr && path != nullptr &&
        std::strlen(path) >= std::strlen(base)) {
        const std::string tail = path + std::strlen(base);
        // An empty tail would be found at position 0 of any URI, so it counts as not found.
        const size_t at = tail.empty() ? std::string::npos : uri.find(tail);
        // Take the URI "/servlet/Foo/bar", base "/docs" and path "/docs/Foo/bar". The tail
        // "/Foo/bar" is found at 8, so sjava_uri_base is "/servlet"; the name runs from 9 to the
        // slash at 12, giving the class "Foo", script "/servlet/Foo" and path info "/bar".
        if (at != std::string::npos) {
            setVar(rq, "sjava_uri_base", uri.substr(0, at));
            size_t start = at;
            while (start < uri.size() && uri[start] == '/') ++start;
            const size_t slash = uri.find('/', start);
            if (slash == std::string::npos) {
                setVar(rq, "sjava_className", uri.substr(start));
                setVar(rq, "sjava_scriptName", uri);
            } else {
                setVar(rq, "sjava_className", uri.substr(start, slash - start));
                setVar(rq, "sjava_scriptName", uri.substr(0, slash));
                setVar(rq, "sjava_pathInfo", uri.substr(slash));
            }
            setVar(rq, "sjava_dir_base", base);
        }
    }
    std::string script = uri;
    // The path-info is taken off only where the URI really ends with it: "/servlet/Foo/bar" with
    // "/bar" leaves "/servlet/Foo".
    const size_t piLength = pi != nullptr ? std::strlen(pi) : 0;
    if (piLength > 0 && script.size() >= piLength &&
        script.compare(script.size() - piLength, piLength, pi) == 0)
        script.resize(script.size() - piLength);
    // Trailing slashes go as well, so "/a/b//" becomes "/a/b".
    size_t end = script.size();
    while (end > 0 && script[end - 1] == '/') --end;
    // A URI of '/' characters only stays whole.
    if (end > 0) script.resize(end);
    setVar(rq, "script-name", script);
}
