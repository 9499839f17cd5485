// The lists that tie the server's grab tokens to X windows and pixmaps of a display, with their
// reference counts. Every change happens under dgaGlobalMutex.
#include <new>

#include "glanthe_int.h"

namespace glanthe {
namespace {

struct XNode {
    XNode* next;
    int token;
    Display* dpy;
    XID id;
    int count;
};

XNode* dga_xwinlist = nullptr;
XNode* dga_xpixlist = nullptr;

void unlink(XNode*& head, XNode* node) {
    for (XNode** p = &head; *p; p = &(*p)->next) {
        if (*p == node) {
            *p = node->next;
            delete node;
            return;
        }
    }
}

// Takes one reference; the node goes at zero.
void drop(XNode*& head, XNode* node) {
    if (--node->count <= 0) unlink(head, node);
}

bool push(XNode*& head, int token, Display* dpy, XID id) {
    auto* n = new (std::nothrow) XNode{head, token, dpy, id, 1};
    if (!n) return false;
    head = n;
    return true;
}

int dgai_free_node(XNode*& head, Display* dpy, XID id) {
    GlobalLock hold;
    if (id == 0) {
        int found = 0;
        XNode** p = &head;
        while (*p) {
            if ((*p)->dpy == dpy) {
                XNode* gone = *p;
                *p = gone->next;
                delete gone;
                found = 1;
            } else {
                p = &(*p)->next;
            }
        }
        return found;
    }
    for (XNode* n = head; n; n = n->next) {
        if (n->dpy == dpy && n->id == id) {
            drop(head, n);
            return 1;
        }
    }
    return 0;
}

int dgai_count_of(XNode* head, Display* dpy, XID id) {
    GlobalLock hold;
    for (XNode* n = head; n; n = n->next)
        if (n->dpy == dpy && n->id == id) return n->count;
    return 0;
}

size_t dgai_length_of(XNode* head) {
    GlobalLock hold;
    size_t k = 0;
    for (XNode* n = head; n; n = n->next) k++;
    return k;
}

}  // namespace

int dgai_winlist_add(int token, Display* dpy, Window win) {
    GlobalLock hold;
    // A node of the token for another window is stale (the server reused the token): it loses
    // references until it is gone, looking again after each.
    for (;;) {
        XNode* n = dga_xwinlist;
        while (n && n->token != token) n = n->next;
        if (!n) break;
        if (n->dpy == dpy && n->id == win) {
            n->count++;
            return 1;
        }
        drop(dga_xwinlist, n);
    }
    return push(dga_xwinlist, token, dpy, win) ? 1 : 0;
}

int dgai_winlist_free(Display* dpy, Window win) {
    return dgai_free_node(dga_xwinlist, dpy, win);
}

int dgai_pixlist_add(int token, Display* dpy, Pixmap pix) {
    GlobalLock hold;
    for (XNode* n = dga_xpixlist; n; n = n->next) {
        if (n->id != pix) continue;
        if (n->dpy == dpy) {
            n->count++;
            return 1;
        }
        drop(dga_xpixlist, n);
        break;
    }
    return push(dga_xpixlist, token, dpy, pix) ? 1 : 0;
}

int dgai_pixlist_free(Display* dpy, Pixmap pix) {
    return dgai_free_node(dga_xpixlist, dpy, pix);
}

int dgai_winlist_count(Display* dpy, Window win) {
    return dgai_count_of(dga_xwinlist, dpy, win);
}
int dgai_pixlist_count(Display* dpy, Pixmap pix) {
    return dgai_count_of(dga_xpixlist, dpy, pix);
}
size_t dgai_winlist_length() {
    return dgai_length_of(dga_xwinlist);
}
size_t dgai_pixlist_length() {
    return dgai_length_of(dga_xpixlist);
}

void dgai_lists_forget_display(Display* dpy) {
    GlobalLock hold;
    dgai_free_node(dga_xwinlist, dpy, 0);
    // Pixmap nodes name the display too; kept, they would match a later display at the same
    // address.
    dgai_free_node(dga_xpixlist, dpy, 0);
}

}  // namespace glanthe

extern "C" {

const void* _dga_is_X_window(int token, Display** dpy, Window* win) {
    glanthe::GlobalLock hold;
    for (glanthe::XNode* n = glanthe::dga_xwinlist; n; n = n->next) {
        if (n->token == token) {
            if (dpy) *dpy = n->dpy;
            if (win) *win = n->id;
            return n;
        }
    }
    return nullptr;
}

const void* _dga_is_X_pixmap(Pixmap pix, Display** dpy) {
    glanthe::GlobalLock hold;
    for (glanthe::XNode* n = glanthe::dga_xpixlist; n; n = n->next) {
        if (n->id == pix) {
            if (dpy) *dpy = n->dpy;
            return n;
        }
    }
    return nullptr;
}
}
