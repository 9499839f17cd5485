// Virtual servers as plug-ins see them: slots, callbacks, configuration variables, document
// roots, object sets and the directives of their objects.
#include <cstring>

#include "host_internal.h"

using vqhost::Host;

// Frees the parameter copies made by INTobject_add_directive. A Directive holds a plain pointer to
// its block, so a copy of one must not be used after its object is gone.
VqObject::~VqObject() {
    for (auto& list : directives)
        for (Directive& d : list) INTpblock_free(d.params);
}

// Gives back the reference that the server holds on its access list.
VqVirtualServer::~VqVirtualServer() {
    ACL_ListDecrement(nullptr, static_cast<ACLListHandle*>(acllist));
}

// Names are compared exactly, case included. The object stays owned by the set.
VqObject* VqObjset::find(const std::string& name) const {
    for (auto& obj : objects)
        if (obj->name == name) return obj.get();
    return nullptr;
}

// Either callback may be null, but not both. The result is the pair's position in the order of
// registration.
extern "C" int INTvs_register_cb(VqVsInitFn init, VqVsDestroyFn destroy) {
    if (init == nullptr && destroy == nullptr) return -1;
    Host& host = Host::instance();
    std::lock_guard<std::mutex> guard(host.mutex);
    host.vsCallbacks.emplace_back(init, destroy);
    return int(host.vsCallbacks.size()) - 1;
}

// A slot number belongs to the host, not to one server: the same number is used with each virtual
// server. The lock keeps two callers from getting the same one.
extern "C" int INTvs_alloc_slot(void) {
    Host& host = Host::instance();
    std::lock_guard<std::mutex> guard(host.mutex);
    return host.slotCount++;
}

// A slot that was allocated but not yet set on this server may lie beyond its vector; it reads as
// null.
extern "C" void* INTvs_get_data(const VqVirtualServer* vs, int slot) {
    if (vs == nullptr || slot < 0 || size_t(slot) >= vs->slots.size()) return nullptr;
    return vs->slots[size_t(slot)];
}

// Returns the data stored, so storing null looks the same to the caller as a refusal.
extern "C" void* INTvs_set_data(VqVirtualServer* vs, int slot, void* data) {
    if (vs == nullptr || slot < 0) return nullptr;
    {
        Host& host = Host::instance();
        std::lock_guard<std::mutex> guard(host.mutex);
        if (slot >= host.slotCount) return nullptr;
    }
    // The vector grows on first use: setting slot 3 on a server with one entry makes four, with
    // the gap filled with null.
    if (size_t(slot) >= vs->slots.size()) vs->slots.resize(size_t(slot) + 1, nullptr);
    vs->slots[size_t(slot)] = data;
    return data;
}

extern "C" const char* INTvs_get_id(const VqVirtualServer* vs) {
    return vs == nullptr ? nullptr : vs->id.c_str();
}

// The text belongs to the server and must not be freed; of variables with the same name the first
// one counts.
extern "C" const char* INTvs_lookup_config_var(const VqVirtualServer* vs, const char* name) {
    if (vs == nullptr || name == nullptr) return nullptr;
    for (auto& kv : vs->vars)
        if (kv.first == name) return kv.second.c_str();
    return nullptr;
}

// The request's state holds a shared reference to its server; the plain pointer given here adds
// none.
extern "C" VqVirtualServer* INTrequest_get_vs(VqRequest* rq) {
    vqhost::RequestState* st = vqhost::stateOf(rq);
    return st == nullptr ? nullptr : st->vs.get();
}

// The plain pointer carries no reference, so it is good only as long as something else holds the
// server.
extern "C" VqVirtualServer* conf_get_vs(int index) {
    auto servers = Host::instance().servers();
    if (index < 0 || size_t(index) >= servers.size()) return nullptr;
    return servers[size_t(index)].get();
}

extern "C" int INTvs_is_default_vs(const VqVirtualServer* vs) {
    return vs != nullptr && vs->isDefault ? 1 : 0;
}

extern "C" const char* INTvs_get_doc_root(const VqVirtualServer* vs) {
    if (vs == nullptr || vs->docRoot.empty()) return nullptr;
    return vs->docRoot.c_str();
}

extern "C" const char* GetDocroot(VqRequest* rq) {
    return INTvs_get_doc_root(INTrequest_get_vs(rq));
}

// The check also ensures that uri starts with a slash, so the two are joined without one:
// "/srv/www" and "/a.html" give "/srv/www/a.html". The caller frees the result with free().
extern "C" char* INTvs_translate_uri(const VqVirtualServer* vs, const char* uri) {
    const char* root = INTvs_get_doc_root(vs);
    if (root == nullptr || uri == nullptr || INTutil_uri_is_evil(uri)) return nullptr;
    std::string path = std::string(root) + uri;
    return strdup(path.c_str());
}

extern "C" const char* INTvs_get_mime_type(const VqVirtualServer*, const char* uri) {
    return uri == nullptr ? nullptr : vqhost::mimeTypeFor(uri);
}

extern "C" void* INTvs_get_acllist(const VqVirtualServer* vs) {
    return vs == nullptr ? nullptr : vs->acllist;
}

extern "C" void INTvs_set_acllist(VqVirtualServer* vs, void* acllist) {
    if (vs == nullptr) return;
    void* replaced;
    {
        // Requests take their reference of the list under the same lock (vqhost::heldAclList).
        std::lock_guard<std::mutex> guard(vqhost::aclListMutex());
        // Setting the same list again leaves its count alone.
        if (vs->acllist == acllist) return;
        // The new list is counted before it is stored, so a request that takes the lock next finds
        // a list the server already holds.
        ACL_ListIncrement(static_cast<ACLListHandle*>(acllist));
        replaced = vs->acllist;
        vs->acllist = acllist;
    }
    // The old reference is dropped after the lock is released, so requests do not wait for that
    // work.
    ACL_ListDecrement(nullptr, static_cast<ACLListHandle*>(replaced));
}

extern "C" VqObjset* INTvs_get_httpd_objset(VqVirtualServer* vs) {
    return vs == nullptr ? nullptr : &vs->objset;
}

extern "C" VqObject* INTvs_get_default_httpd_object(VqVirtualServer* vs) {
    return vs == nullptr ? nullptr : vs->objset.find("default");
}

// The object is the caller's until INTobjset_add_object accepts it; one that is not added goes to
// INTobject_free.
extern "C" VqObject* INTobject_create(const char* name) {
    if (name == nullptr || *name == '\0') return nullptr;
    VqObject* obj = new VqObject;
    obj->name = name;
    return obj;
}

extern "C" VqObject* INTobjset_find_object(VqObjset* os, const char* name) {
    if (os == nullptr || name == nullptr) return nullptr;
    return os->find(name);
}

// With 0 the set takes ownership and the caller must no longer free the object; with -1 it stays
// the caller's. Duplicate names are refused, so a lookup by name has one answer.
extern "C" int INTobjset_add_object(VqObjset* os, VqObject* obj) {
    if (os == nullptr || obj == nullptr || os->find(obj->name) != nullptr) return -1;
    os->objects.emplace_back(obj);
    return 0;
}

extern "C" void INTobject_free(VqObject* obj) {
    delete obj;
}

// The function is looked up here, once, and requests call it through the stored pointer. It must
// therefore be known before the directive is added.
extern "C" int INTobject_add_directive(VqObject* obj, int directiveClass, VqPblock* params) {
    if (obj == nullptr || params == nullptr || directiveClass < VQ_DIR_NAMETRANS ||
        directiveClass > VQ_DIR_ERROR)
        return -1;
    const char* name = INTpblock_findval("fn", params);
    if (name == nullptr) return -1;
    VqFunc fn = vqhost::findFunction(name);
    if (fn == nullptr) {
        INTlog_ereport(VQ_LOG_MISCONFIG, "directive function %s is not known", name);
        return -1;
    }
    Directive d;
    d.cls = directiveClass;
    // The directive gets its own copy, so the caller keeps params. It is made after the checks,
    // and a refusal leaves nothing to free.
    d.params = INTpblock_create(params->hsize);
    INTpblock_copy(params, d.params);
    d.fn = fn;
    d.fnName = name;
    // The order of adding is the order in which the road calls the directives of a class.
    obj->directives[directiveClass].push_back(d);
    return 0;
}
