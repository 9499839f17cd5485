// The server's configuration file: one setting or directive per line, words separated by blanks,
// "name=value" parameters whose value may be double-quoted (with \" and \\ inside). See
// examples/vq-httpd.conf for every line kind.
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "host_internal.h"
#include "vqcommon/vq_assert.h"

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
    static const char* const kNames[] = {nullptr,      "NameTrans", "PathCheck",
                                         "ObjectType", "Service",   "Error"};
    for (int i = VQ_DIR_NAMETRANS; i <= VQ_DIR_ERROR; ++i)
        if (word == kNames[i]) return i;
    return 0;
}

VqPblock* blockOf(const std::vector<Word>& words, size_t from) {
    VqPblock* pb = INTpblock_create(7);
    for (size_t i = from; i < words.size(); ++i)
        INTpblock_nvinsert(words[i].name.c_str(), words[i].value.c_str(), pb);
    return pb;
}

// One configuration text being read: the line at hand, and the virtual server and object that the
// lines after a VirtualServer or Object line add to. Each step answers "" or why the line is
// refused ("line N: reason").
class ConfigReader {
  public:
    ConfigReader(const std::string& folder, ServerConfig& out) : folder_(folder), out_(out) {}

    // A line of words, the first a plain word: its keyword.
    std::string readLine(int lineNo, std::vector<Word> words);

  private:
    std::string fail(const std::string& why) const {
        return "line " + std::to_string(lineNo_) + ": " + why;
    }
    std::string single(std::string& into) const;
    std::string params(size_t from) const;
    std::string readSetting();
    std::string readFileSetting();
    std::string readNumberSetting();
    std::string readStartLine();
    std::string readVirtualServer();
    std::string readObject();
    std::string readDirective(int cls);

    const std::string& folder_;
    ServerConfig& out_;
    int lineNo_ = 0;
    std::vector<Word> words_;
    std::string key_;
    VqVirtualServer* vs_ = nullptr;  // the last VirtualServer line's
    VqObject* object_ = nullptr;     // the last Object line's, inside vs_
};

std::string ConfigReader::readLine(int lineNo, std::vector<Word> words) {
    VQ_ASSERT(!words.empty());
    lineNo_ = lineNo;
    words_ = std::move(words);
    key_ = words_[0].name.empty() ? words_[0].value : "";
    if (key_.empty()) return fail("a line starts with a keyword");
    if (key_ == "VirtualServer") return readVirtualServer();
    if (key_ == "Object") return readObject();
    if (int cls = directiveClass(key_)) return readDirective(cls);
    if (key_ == "ThreadPool" || key_ == "Setting" || key_ == "Load" || key_ == "Init")
        return readStartLine();
    return readSetting();
}

// Settings taking one plain value.
std::string ConfigReader::single(std::string& into) const {
    if (words_.size() != 2) return fail(key_ + " takes one value");
    // A value holding '=' (such as -Dname=value) was read as a parameter: it is one text.
    into = words_[1].name.empty() ? words_[1].value : words_[1].name + "=" + words_[1].value;
    return "";
}

// Lines whose words from the given one on are all name=value.
std::string ConfigReader::params(size_t from) const {
    for (size_t i = from; i < words_.size(); ++i)
        if (words_[i].name.empty()) return fail("\"" + words_[i].value + "\" is not name=value");
    return "";
}

// The server's own settings of one value: its name, the listener, files, the JVM and limits.
std::string ConfigReader::readSetting() {
    std::string err;
    std::string value;
    long long number = 0;
    if (key_ == "ServerName") return single(out_.serverName);
    if (key_ == "Listen") {
        if (!(err = single(value)).empty()) return err;
        size_t colon = value.rfind(':');
        if (colon == std::string::npos || !parseInt(value.substr(colon + 1), 0, 65535, number))
            return fail("Listen takes address:port");
        out_.listenAddress = value.substr(0, colon);
        out_.port = int(number);
        return "";
    }
    if (key_ == "PortFile" || key_ == "ErrorLog" || key_ == "Catalogue" ||
        key_ == "WorkingFolder" || key_ == "TlsCertificate" || key_ == "TlsKey" ||
        key_ == "TlsClientCA" || key_ == "JvmEngineJar" || key_ == "JvmClassPath" ||
        key_ == "JvmLibraryPath")
        return readFileSetting();
    if (key_ == "JvmOption") {
        if (!(err = single(value)).empty()) return err;
        out_.jvmOptions.push_back(value);
        return "";
    }
    if (key_ == "JvmCheckJni") {
        if (!(err = single(value)).empty()) return err;
        if (strcasecmp(value.c_str(), "yes") != 0 && strcasecmp(value.c_str(), "no") != 0)
            return fail("JvmCheckJni takes yes or no");
        out_.jvmCheckJni = strcasecmp(value.c_str(), "yes") == 0;
        return "";
    }
    if (key_ == "Workers" || key_ == "MaxRequestBody" || key_ == "ConnectionTimeout" ||
        key_ == "HeaderTimeout" || key_ == "MaxConnections")
        return readNumberSetting();
    return fail("unknown keyword " + key_);
}

// Settings naming a file or folder, taken from the configuration's folder when relative.
std::string ConfigReader::readFileSetting() {
    std::string value;
    std::string err = single(value);
    if (!err.empty()) return err;
    value = resolvePath(folder_, value);
    if (key_ == "TlsCertificate") out_.tlsCertificate = value;
    if (key_ == "TlsKey") out_.tlsKey = value;
    if (key_ == "TlsClientCA") out_.tlsClientCA = value;
    if (key_ == "PortFile") out_.portFile = value;
    if (key_ == "ErrorLog") out_.errorLog = value;
    if (key_ == "Catalogue") out_.catalogues.push_back(value);
    if (key_ == "WorkingFolder") out_.workingFolder = value;
    if (key_ == "JvmEngineJar") out_.jvmEngineJar = value;
    if (key_ == "JvmClassPath") out_.jvmClassPath.push_back(value);
    if (key_ == "JvmLibraryPath") out_.jvmLibraryPath.push_back(value);
    return "";
}

// Settings of a number within its bounds.
std::string ConfigReader::readNumberSetting() {
    std::string value;
    std::string err = single(value);
    if (!err.empty()) return err;
    long long number = 0;
    if (key_ == "ConnectionTimeout" || key_ == "HeaderTimeout") {
        if (!parseInt(value, 1, 86400, number)) return fail("bad number " + value);
        (key_ == "HeaderTimeout" ? out_.headerTimeout : out_.connectionTimeout) = unsigned(number);
        return "";
    }
    if (key_ == "MaxConnections") {
        if (!parseInt(value, 1, 1 << 24, number)) return fail("bad number " + value);
        out_.maxConnections = unsigned(number);
        return "";
    }
    if (!parseInt(value, 1, key_ == "Workers" ? 256 : (1ll << 40), number))
        return fail("bad number " + value);
    if (key_ == "Workers")
        out_.workers = int(number);
    else
        out_.maxRequestBody = size_t(number);
    return "";
}

// What the server sets up at start: thread pools, settings for plug-ins, libraries to load and
// their Init functions.
std::string ConfigReader::readStartLine() {
    long long number = 0;
    if (key_ == "ThreadPool") {
        if (words_.size() != 3 || !parseInt(words_[2].value, 1, 256, number))
            return fail("ThreadPool takes a name and a thread count");
        out_.extraPools.push_back(PoolLine{words_[1].value, int(number)});
        return "";
    }
    if (key_ == "Setting") {
        if (words_.size() != 3) return fail("Setting takes a name and a value");
        out_.settings.emplace_back(words_[1].value, words_[2].value);
        return "";
    }
    if (key_ == "Load") {
        if (words_.size() < 2) return fail("Load takes a library and its functions");
        LoadLine load{resolvePath(folder_, words_[1].value), {}};
        for (size_t i = 2; i < words_.size(); ++i) load.functions.push_back(words_[i].value);
        out_.loads.push_back(load);
        return "";
    }
    VQ_ASSERT(key_ == "Init");
    std::string err = params(1);
    if (!err.empty()) return err;
    VqPblock* pb = blockOf(words_, 1);
    out_.inits.push_back(pb);
    if (INTpblock_findval("fn", pb) == nullptr) return fail("Init without fn");
    return "";
}

// A virtual server, which the Object lines after it add to.
std::string ConfigReader::readVirtualServer() {
    std::string err = params(1);
    if (!err.empty()) return err;
    auto server = std::make_shared<VqVirtualServer>();
    for (size_t i = 1; i < words_.size(); ++i) {
        const Word& w = words_[i];
        if (w.name == "docroot") {
            server->docRoot = canonicalFolder(resolvePath(folder_, w.value));
            server->vars.emplace_back(w.name, server->docRoot);
            continue;
        }
        if (w.name.compare(0, 7, "userdb-") == 0) {
            // A user database's file, taken from the configuration's folder.
            server->vars.emplace_back(w.name, resolvePath(folder_, w.value));
            continue;
        }
        if (w.name == "id") server->id = w.value;
        if (w.name == "default") server->isDefault = strcasecmp(w.value.c_str(), "yes") == 0;
        if (w.name == "hosts") {
            std::stringstream list(w.value);
            std::string host;
            while (std::getline(list, host, ',')) server->hosts.push_back(host);
        }
        server->vars.emplace_back(w.name, w.value);
    }
    if (server->id.empty()) return fail("VirtualServer without id");
    for (auto& other : out_.servers)
        if (other->id == server->id) return fail("a second VirtualServer " + server->id);
    out_.servers.push_back(server);
    vs_ = server.get();
    object_ = nullptr;
    return "";
}

// An object of the last virtual server, which the directive lines after it add to.
std::string ConfigReader::readObject() {
    VQ_ASSERT(object_ == nullptr || vs_ != nullptr);
    if (vs_ == nullptr) return fail("Object before any VirtualServer");
    if (words_.size() != 2 || words_[1].name != "name" || words_[1].value.empty())
        return fail("Object takes name=...");
    if (vs_->objset.find(words_[1].value) != nullptr)
        return fail("a second object " + words_[1].value);
    auto obj = std::make_unique<VqObject>();
    obj->name = words_[1].value;
    object_ = obj.get();
    vs_->objset.objects.push_back(std::move(obj));
    return "";
}

// A directive of the last object, of the class its keyword names.
std::string ConfigReader::readDirective(int cls) {
    VQ_ASSERT(cls >= VQ_DIR_NAMETRANS && cls <= VQ_DIR_ERROR);
    VQ_ASSERT(object_ == nullptr || vs_ != nullptr);
    if (object_ == nullptr) return fail(key_ + " outside an Object");
    std::string err = params(1);
    if (!err.empty()) return err;
    Directive d;
    d.cls = cls;
    d.params = blockOf(words_, 1);
    const char* fn = INTpblock_findval("fn", d.params);
    if (fn == nullptr) {
        INTpblock_free(d.params);
        return fail(key_ + " without fn");
    }
    d.fnName = fn;
    object_->directives[cls].push_back(d);
    return "";
}

// What holds for the whole configuration: a virtual server, TLS settings that go together, a
// default virtual server (the first unless one is named) and a "default" object in each.
std::string finishConfig(ServerConfig& out) {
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

}  // namespace

std::string parseConfig(const std::string& text, const std::string& folder, ServerConfig& out) {
    out.folder = folder;
    ConfigReader reader(folder, out);
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::vector<Word> words;
        std::string err = splitWords(line, words);
        if (!err.empty()) return "line " + std::to_string(lineNo) + ": " + err;
        err = reader.readLine(lineNo, std::move(words));
        if (!err.empty()) return err;
    }
    return finishConfig(out);
}

}  // namespace vqhost
