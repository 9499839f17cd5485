// The kit's connection to a configuration directory (Ldap) and the result value of every
// directory operation of the kit (LdapError): an LDAP result code or one of the kit's own codes.
#ifndef VQ_LDAP_CONNECTION_H
#define VQ_LDAP_CONNECTION_H

#include <ldap.h>

#include <ostream>

#include "setupkit/vq_string.h"

// The kit's own result codes, beside the LDAP result codes.
enum {
    kLdapArgumentMissing = 144,
    kLdapBadUrl = 145,
    kLdapAccessRefused = 146,
    kLdapNoSuchUser = 147,
    kLdapNoAttributes = 148,
    kLdapNoConfigRoot = 149,
    kLdapNoBaseSuffix = 150,
    kLdapServerDown = 151,
    kLdapNoSuchEntry = 153,
    kLdapNotServerEntry = 154,
    kLdapNoAdminDomain = 155,
    kLdapNoParent = 159
};

class LdapError {
  public:
    LdapError();
    // The message is the library's text of the code, ".", and `text`.
    LdapError(int code, const char* text);
    LdapError(const LdapError& other) = default;
    LdapError& operator=(const LdapError& other);
    // The message is the library's text of the code alone.
    LdapError& operator=(int code);
    std::ostream& print(std::ostream& out) const;

    int code;
    VqString message;
};

class Ldap {
  public:
    // Connects to `url` and, when both `user` and `password` are given, authenticates the user;
    // the outcome is left in `error`.
    Ldap(LdapError& error, const char* url, const char* user, const char* password,
         const char* searchDN, const char* searchPassword);
    ~Ldap();
    Ldap(const Ldap&) = delete;
    Ldap& operator=(const Ldap&) = delete;

    const char* host() const;
    int port() const;
    const char* baseSuffix() const;
    const char* userDN() const { return userDN_.data(); }
    const char* userPassword() const { return userPassword_.data(); }
    const char* version() const { return version_.data(); }
    const char* rebindDN() const { return rebindDN_.data(); }
    const char* rebindPwd() const { return rebindPwd_.data(); }
    // The open handle, or null after a failed construction.
    LDAP* handle() const { return ld; }
    // ldap_modify_s on the connection; the LDAP code unchanged.
    int modify(const char* dn, LDAPMod** mods) const;

  private:
    LdapError verifyUrl(const char* url);
    LdapError authenticate(const char* user, const char* password);
    static LdapError mapLdapError(int code);
    int fallBackToUserDirectories(const char* user, const char* password);
    void readVersion();
    void close();

    VqString userDN_;
    VqString userPassword_;
    VqString searchDN_;
    VqString searchPassword_;
    VqString rebindDN_;
    VqString rebindPwd_;
    VqString version_;
    // NOLINTBEGIN(readability-identifier-naming): the connection's handle and URL as the design
    // names them
    LDAP* ld;
    LDAPURLDesc* url;
    // NOLINTEND(readability-identifier-naming)
    // How deep this connection sits in the user-directory fall-back of authenticate.
    int nesting_;
};

extern "C" int rebind_proc(LDAP* ld, char** dn, char** password, int* method, int freeit,
                           void* arg);

#endif
