// The server's configuration file: one setting or directive per line, words separated by blanks,
// "name=value" parameters whose value may be double-quoted (with \" and \\ inside). See
// examples/vq-httpd.conf for every line kind.
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "host_internal.h"

namespace vqhost {

ServerConfig::~ServerConfig() {
    for (VqPblock* pb : inits) INTpblock_free(pb);
}

namespace {

struct Word {
    std::string name;  // empty for a plain word
    std::string value;
};

// Splits a line into words; "" or the reason it cannot be split.
std::string splitWords(const std::string& line, std::vector<Word>& words) {
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= n) break;
        Word w;
        std::string text;
        bool sawEquals = false;
        while (i < n && line[i] != ' ' && line[i] != '\t') {
            char c = line[i];
            if (c == '=' && !sawEquals && !text.empty()) {
                sawEquals = true;
                w.name = text;
                text.clear();
                ++i;
                continue;
            }
            if (c == '"') {
                ++i;
                bool closed = false;
                while (i < n) {
                    char q = line[i++];
                    if (q == '"') {
                        closed = true;
                        break;
                    }
                    if (q == '\\' && i < n && (line[i] == '"' || line[i] == '\\')) q = line[i++];
                    text += q;
                }
                if (!closed) return "unclosed quote";
                continue;
            }
            text += c;
            ++i;
        }
        w.value = text;
        words.push_back(w);
    }
    return "";
}

std::string resolvePath(const std::string& folder, const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return folder + "/" + path;
}

// An absolute folder without a trailing '/': realpath when it exists.
std::string canonicalFolder(const std::string& path) {
    char buf[PATH_MAX];
    std::string result = realpath(path.c_str(), buf) != nullptr ? std::string(buf) : path;
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

bool parseInt(const std::string& text, long long low, long long high, long long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

int directiveClass(const std::string& word) {
    static const char* const names[] = {nullptr,      "NameTrans", "PathCheck",
                                        "ObjectType", "Service",   "Error"};
    for (int i = VQ_DIR_NAMETRANS; i <= VQ_DIR_ERROR; ++i)
        if (word == names[i]) return i;
    return 0;
}

VqPblock* blockOf(const std::vector<Word>& words, size_t from) {
    VqPblock* pb = INTpblock_create(7);
    for (size_t i = from; i < words.size(); ++i)
        INTpblock_nvinsert(words[i].name.c_str(), words[i].value.c_str(), pb);
    return pb;
}

}  // namespace

std::string parseConfig(const std::string& text, const std::string& folder, ServerConfig& out) {
    out.folder = folder;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    VqVirtualServer* vs = nullptr;
    VqObject* object = nullptr;
    auto fail = [&](const std::string& why) {
        return "line " + std::to_string(lineNo) + ": " + why;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::vector<Word> words;
        std::string err = splitWords(line, words);
        if (!err.empty()) return fail(err);
        const std::string key = words[0].name.empty() ? words[0].value : "";
        if (key.empty()) return fail("a line starts with a keyword");
        // Settings taking one plain value.
        auto single = [&](std::string& into) -> std::string {
            if (words.size() != 2) return fail(key + " takes one value");
            // A value holding '=' (such as -Dname=value) was read as a parameter: it is one text.
            into = words[1].name.empty() ? words[1].value : words[1].name + "=" + words[1].value;
            return "";
        };
        auto params = [&](size_t from) -> std::string {
            for (size_t i = from; i < words.size(); ++i)
                if (words[i].name.empty())
                    return fail("\"" + words[i].value + "\" is not name=value");
            return "";
        };
        std::string value;
        long long number = 0;
        if (key == "ServerName") {
            if (!(err = single(out.serverName)).empty()) return err;
        } else if (key == "Listen") {
            if (!(err = single(value)).empty()) return err;
            size_t colon = value.rfind(':');
            if (colon == std::string::npos || !parseInt(value.substr(colon + 1), 0, 65535, number))
                return fail("Listen takes address:port");
            out.listenAddress = value.substr(0, colon);
            out.port = int(number);
        } else if (key == "PortFile" || key == "ErrorLog" || key == "Catalogue" ||
                   key == "WorkingFolder" || key == "TlsCertificate" || key == "TlsKey" ||
                   key == "TlsClientCA") {
            if (!(err = single(value)).empty()) return err;
            value = resolvePath(folder, value);
            if (key == "TlsCertificate") out.tlsCertificate = value;
            if (key == "TlsKey") out.tlsKey = value;
            if (key == "TlsClientCA") out.tlsClientCA = value;
            if (key == "PortFile") out.portFile = value;
            if (key == "ErrorLog") out.errorLog = value;
            if (key == "Catalogue") out.catalogues.push_back(value);
            if (key == "WorkingFolder") out.workingFolder = value;
        } else if (key == "JvmEngineJar" || key == "JvmClassPath" || key == "JvmLibraryPath") {
            if (!(err = single(value)).empty()) return err;
            value = resolvePath(folder, value);
            if (key == "JvmEngineJar") out.jvmEngineJar = value;
            if (key == "JvmClassPath") out.jvmClassPath.push_back(value);
            if (key == "JvmLibraryPath") out.jvmLibraryPath.push_back(value);
        } else if (key == "JvmOption") {
            if (!(err = single(value)).empty()) return err;
            out.jvmOptions.push_back(value);
        } else if (key == "JvmCheckJni") {
            if (!(err = single(value)).empty()) return err;
            if (strcasecmp(value.c_str(), "yes") != 0 && strcasecmp(value.c_str(), "no") != 0)
                return fail("JvmCheckJni takes yes or no");
            out.jvmCheckJni = strcasecmp(value.c_str(), "yes") == 0;
        } else if (key == "Workers" || key == "MaxRequestBody") {
            if (!(err = single(value)).empty()) return err;
            if (!parseInt(value, 1, key == "Workers" ? 256 : (1ll << 40), number))
                return fail("bad number " + value);
            if (key == "Workers")
                out.workers = int(number);
            else
                out.maxRequestBody = size_t(number);
        } else if (key == "ConnectionTimeout") {
            if (!(err = single(value)).empty()) return err;
            if (!parseInt(value, 1, 86400, number)) return fail("bad number " + value);
            out.connectionTimeout = unsigned(number);
        } else if (key == "ThreadPool") {
            if (words.size() != 3 || !parseInt(words[2].value, 1, 256, number))
                return fail("ThreadPool takes a name and a thread count");
            out.extraPools.push_back(PoolLine{words[1].value, int(number)});
        } else if (key == "Setting") {
            if (words.size() != 3) return fail("Setting takes a name and a value");
            out.settings.emplace_back(words[1].value, words[2].value);
        } else if (key == "Load") {
            if (words.size() < 2) return fail("Load takes a library and its functions");
            LoadLine load{resolvePath(folder, words[1].value), {}};
            for (size_t i = 2; i < words.size(); ++i) load.functions.push_back(words[i].value);
            out.loads.push_back(load);
        } else if (key == "Init") {
            if (!(err = params(1)).empty()) return err;
            VqPblock* pb = blockOf(words, 1);
            out.inits.push_back(pb);
            if (INTpblock_findval("fn", pb) == nullptr) return fail("Init without fn");
        } else if (key == "VirtualServer") {
            if (!(err = params(1)).empty()) return err;
            auto server = std::make_shared<VqVirtualServer>();
            for (size_t i = 1; i < words.size(); ++i) {
                const Word& w = words[i];
                if (w.name == "docroot") {
                    server->docRoot = canonicalFolder(resolvePath(folder, w.value));
                    server->vars.emplace_back(w.name, server->docRoot);
                    continue;
                }
                if (w.name.compare(0, 7, "userdb-") == 0) {
                    // A user database's file, taken from the configuration's folder.
                    server->vars.emplace_back(w.name, resolvePath(folder, w.value));
                    continue;
                }
                if (w.name == "id") server->id = w.value;
                if (w.name == "default")
                    server->isDefault = strcasecmp(w.value.c_str(), "yes") == 0;
                if (w.name == "hosts") {
                    std::stringstream list(w.value);
                    std::string host;
                    while (std::getline(list, host, ',')) server->hosts.push_back(host);
                }
                server->vars.emplace_back(w.name, w.value);
            }
            if (server->id.empty()) return fail("VirtualServer without id");
            for (auto& other : out.servers)
                if (other->id == server->id) return fail("a second VirtualServer " + server->id);
            out.servers.push_back(server);
            vs = server.get();
            object = nullptr;
        } else if (key == "Object") {
            if (vs == nullptr) return fail("Object before any VirtualServer");
            if (words.size() != 2 || words[1].name != "name" || words[1].value.empty())
                return fail("Object takes name=...");
            if (vs->objset.find(words[1].value) != nullptr)
                return fail("a second object " + words[1].value);
            auto obj = std::make_unique<VqObject>();
            obj->name = words[1].value;
            object = obj.get();
            vs->objset.objects.push_back(std::move(obj));
        } else if (int cls = directiveClass(key)) {
            if (object == nullptr) return fail(key + " outside an Object");
            if (!(err = params(1)).empty()) return err;
            Directive d;
            d.cls = cls;
            d.params = blockOf(words, 1);
            const char* fn = INTpblock_findval("fn", d.params);
            if (fn == nullptr) {
                INTpblock_free(d.params);
                return fail(key + " without fn");
            }
            d.fnName = fn;
            object->directives[cls].push_back(d);
        } else {
            return fail("unknown keyword " + key);
        }
    }
    if (out.servers.empty()) return "no VirtualServer";
    if (out.tlsCertificate.empty() != out.tlsKey.empty())
        return "TlsCertificate and TlsKey go together";
    if (!out.tlsClientCA.empty() && out.tlsCertificate.empty())
        return "TlsClientCA needs TlsCertificate and TlsKey";
    bool anyDefault = false;
    for (auto& s : out.servers) anyDefault = anyDefault || s->isDefault;
    if (!anyDefault) out.servers.front()->isDefault = true;
    for (auto& s : out.servers)
        if (s->objset.find("default") == nullptr) {
            auto obj = std::make_unique<VqObject>();
            obj->name = "default";
            s->objset.objects.push_back(std::move(obj));
        }
    return "";
}

}  // namespace vqhost
