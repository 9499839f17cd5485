// The messages the search-result cache stores: copied in as results arrive (the application keeps
// its own), and copied out again onto a handle's response queue for every hit.
#include "lber_int.h"
#include "memcache_int.h"

namespace {

// A copy of one message with its element (same bytes, same cursor).
LDAPMessage* vqldapi_copy_message(const LDAPMessage* m) {
    // The zeroed record leaves lm_chain, lm_next and lm_tail null; linking the copy is left to the
    // callers.
    auto* c = static_cast<LDAPMessage*>(ldap_x_calloc(1, sizeof(LDAPMessage)));
    if (c == nullptr) return nullptr;
    c->lm_msgid = m->lm_msgid;
    c->lm_msgtype = m->lm_msgtype;
    c->lm_fromcache = m->lm_fromcache;
    if (m->lm_ber != nullptr) {
        const BerElement* b = m->lm_ber;
        size_t len = b->ber_end > b->ber_buf ? static_cast<size_t>(b->ber_end - b->ber_buf) : 0;
        berval bv{static_cast<ber_len_t>(len), b->ber_buf};
        // The new element gets its own buffer with the bytes from ber_buf up to ber_end, so the
        // two messages can be freed independently.
        c->lm_ber = ber_init(&bv);
        if (c->lm_ber == nullptr) {
            ldap_x_free(c);
            return nullptr;
        }
        c->lm_ber->ber_options = b->ber_options;
        // The cursor is carried over as an offset because the buffers have different addresses: a
        // source read 7 bytes in gives a copy that continues at its own byte 7.
        c->lm_ber->ber_ptr = c->lm_ber->ber_buf + (b->ber_ptr - b->ber_buf);
    }
    return c;
}

}  // namespace

// An empty chain gives null with a charge of 0 and a null *lastp; a failed copy gives null too,
// but leaves *lastp untouched.
LDAPMessage* vqldapi_memcache_copy_chain(const LDAPMessage* m, unsigned long* charge,
                                         LDAPMessage** lastp) {
    LDAPMessage* first = nullptr;
    LDAPMessage* last = nullptr;
    *charge = 0;
    for (; m != nullptr; m = m->lm_chain) {
        LDAPMessage* c = vqldapi_copy_message(m);
        if (c == nullptr) {
            // The copies made so far are already linked from first, so this frees them all.
            ldap_msgfree(first);
            return nullptr;
        }
        *charge += vqldapi_memcache_message_charge(m);
        if (last == nullptr)
            first = c;
        else
            last->lm_chain = c;
        last = c;
    }
    if (lastp != nullptr) *lastp = last;
    return first;
}

int vqldapi_memcache_queue_copies(LDAP* ld, const VqldapMcEntry* e, int msgid) {
    unsigned long charge;
    LDAPMessage* last = nullptr;
    // Copying comes before the response lock, so a failure leaves the queue untouched and the lock
    // is held only for the linking.
    LDAPMessage* copies = vqldapi_memcache_copy_chain(e->first, &charge, &last);
    if (copies == nullptr) return LDAP_NO_MEMORY;
    // The new id and the cache mark go on the copies alone; the entry's messages stay as stored
    // and can serve further hits.
    for (LDAPMessage* m = copies; m != nullptr; m = m->lm_chain) {
        m->lm_msgid = msgid;
        m->lm_fromcache = 1;
    }
    VqldapLock responses(ld, LDAP_RESP_LOCK);
    // The queue links different ids by lm_next and the messages of one id by lm_chain, with
    // lm_tail of the chain's head pointing to its last message.
    LDAPMessage** link = &ld->ld_responses;
    while (*link != nullptr && (*link)->lm_msgid != msgid) link = &(*link)->lm_next;
    if (*link != nullptr) {
        LDAPMessage* chain = *link;
        // lm_tail is only a starting point: it can be null, so the walk goes on to the real end
        // before the copies are joined on.
        LDAPMessage* tail = chain->lm_tail != nullptr ? chain->lm_tail : chain;
        while (tail->lm_chain != nullptr) tail = tail->lm_chain;
        tail->lm_chain = copies;
        chain->lm_tail = last;
    } else {
        copies->lm_tail = last;
        *link = copies;
    }
    return LDAP_SUCCESS;
}
