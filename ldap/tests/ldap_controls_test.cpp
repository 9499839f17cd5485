// Controls: the encoding of a request's controls checked by an independent decoder (pyasn1),
// the version-2 rules, reading controls back, and copying them.
#include <gtest/gtest.h>
#include <ldap.h>

#include <memory>
#include <string>

#include "ldap_int.h"
#include "ldap_test_support.h"
#include "vqtest/command.h"
#include "vqtest/hex.h"

using namespace vqldaptest;

namespace {

// Unbinding frees the handle also when a failed ASSERT leaves the test early.
struct HandleDeleter {
    void operator()(LDAP* ld) const { ldap_unbind(ld); }
};
using Handle = std::unique_ptr<LDAP, HandleDeleter>;

// The host "h" is never contacted: these tests only encode and decode in memory, and the handle
// supplies the protocol version, default controls and error state.
Handle handle(int version) {
    Handle ld(ldap_init("h", 0));
    ldap_set_option(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
    return ld;
}

// Goes by the stored length, so zero bytes inside the value are kept.
std::string hex(const berval* bv) {
    return vqtest::hex(std::string(bv->bv_val, bv->bv_len));
}

// A message "{i" closed by the controls encoder; returns its bytes in hex, or "" on failure.
std::string encodeWithControls(LDAP* ld, LDAPControl** ctrls, int* rc) {
    BerElement* ber = ber_alloc_t(LBER_USE_DER);
    // The sequence is left open on purpose, because the controls encoder adds the controls and
    // closes it. Without controls the result is 30 03 02 01 05: a sequence of three bytes holding
    // the integer 5.
    ber_printf(ber, "{i", 5);
    *rc = vqldapi_put_controls(ld, ctrls, 1, ber);
    std::string out;
    if (*rc == LDAP_SUCCESS) {
        berval* bv = nullptr;
        // Flattening makes a separate berval, which is freed on its own; the element is freed
        // below whether or not encoding succeeded.
        ber_flatten(ber, &bv);
        out = hex(bv);
        ber_bvfree(bv);
    }
    ber_free(ber, 1);
    return out;
}

// pyasn1's reading of a message {id, [0] controls}: one line per control,
// "oid critical=<True|False|absent> value=<hex|absent>".
std::string pyasn1Controls(const std::string& hexbytes) {
    const char* script = R"PY(
import sys
from pyasn1.type import univ, namedtype, tag
from pyasn1.codec.ber import decoder
class Control(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('oid', univ.OctetString()),
        namedtype.OptionalNamedType('critical', univ.Boolean()),
        namedtype.OptionalNamedType('value', univ.OctetString()))
class Controls(univ.SequenceOf):
    componentType = Control()
    tagSet = univ.SequenceOf.tagSet.tagImplicitly(
        tag.Tag(tag.tagClassContext, tag.tagFormatConstructed, 0))
class Message(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('id', univ.Integer()),
        namedtype.OptionalNamedType('controls', Controls()))
msg, rest = decoder.decode(bytes.fromhex(sys.argv[1]), asn1Spec=Message())
assert not rest
print("id=%d" % int(msg['id']))
if msg['controls'].isValue:
    for c in msg['controls']:
        crit = str(bool(c['critical'])) if c['critical'].isValue else 'absent'
        val = bytes(c['value']).hex() if c['value'].isValue else 'absent'
        print("%s critical=%s value=%s" % (bytes(c['oid']).decode(), crit, val))
)PY";
    int status = -1;
    // The script is quoted for the shell, while the bytes are plain hex digits and need no
    // quoting. Stderr joins the output, so a Python traceback ends up in the returned text.
    std::string out = vqtest::capture(
        VQ_PYTHON " -c " + vqtest::quote(script) + " " + hexbytes + " 2>&1", &status);
    // A failure is returned as text, so the caller's comparison fails and shows the reason.
    return status == 0 ? out : "python failed: " + out;
}

}  // namespace

TEST(LdapControls, EncodingReadByPyasn1) {
    Handle ld = handle(LDAP_VERSION3);
    // A null value pointer means the control has no value. empty_value below also has length 0 but
    // a non-null pointer, and is sent with a value of no bytes; the expected output tells the two
    // apart.
    LDAPControl plain = {const_cast<char*>("1.2.3"), {0, nullptr}, 0};
    LDAPControl critical = {const_cast<char*>("1.2.4"), {3, const_cast<char*>("abc")}, 1};
    LDAPControl empty_value = {const_cast<char*>("1.2.5"), {0, const_cast<char*>("")}, 0};
    LDAPControl* list[] = {&plain, &critical, &empty_value, nullptr};
    int rc = -1;
    std::string bytes = encodeWithControls(ld.get(), list, &rc);
    ASSERT_EQ(rc, LDAP_SUCCESS);
    EXPECT_EQ(pyasn1Controls(bytes),
              "id=5\n"
              "1.2.3 critical=absent value=absent\n"
              "1.2.4 critical=True value=616263\n"
              "1.2.5 critical=absent value=\n");
    // A non-critical control without a value is a sequence of its OID alone.
    EXPECT_NE(bytes.find("a025"
                         "3007"
                         "0405312e322e33"),
              std::string::npos)
        << bytes;
}

TEST(LdapControls, HandleControlsAreUsedWhenNoneAreGiven) {
    Handle ld = handle(LDAP_VERSION3);
    LDAPControl c = {const_cast<char*>("1.9"), {1, const_cast<char*>("v")}, 0};
    LDAPControl* list[] = {&c, nullptr};
    ASSERT_EQ(ldap_set_option(ld.get(), LDAP_OPT_SERVER_CONTROLS, list), 0);
    int rc = -1;
    // A null list makes the encoder fall back on the handle's controls; 76 is the letter v in hex.
    EXPECT_EQ(pyasn1Controls(encodeWithControls(ld.get(), nullptr, &rc)),
              "id=5\n1.9 critical=absent value=76\n");
    // An empty array removes them; the message is then closed without controls.
    LDAPControl* none[] = {nullptr};
    ASSERT_EQ(ldap_set_option(ld.get(), LDAP_OPT_SERVER_CONTROLS, none), 0);
    EXPECT_EQ(ld->ld_servercontrols, nullptr);
    EXPECT_EQ(encodeWithControls(ld.get(), nullptr, &rc), "3003020105");
}

// Version 2 of the protocol has no controls. One that is not critical may be ignored, so the
// message goes out without it; a critical one must not be dropped silently, so encoding fails and
// the error is also stored on the handle.
TEST(LdapControls, Version2DropsOrRefuses) {
    Handle ld = handle(LDAP_VERSION2);
    LDAPControl c = {const_cast<char*>("1.2.3"), {0, nullptr}, 0};
    LDAPControl* list[] = {&c, nullptr};
    int rc = -1;
    EXPECT_EQ(encodeWithControls(ld.get(), list, &rc), "3003020105");
    EXPECT_EQ(rc, LDAP_SUCCESS);
    c.ldctl_iscritical = 1;
    encodeWithControls(ld.get(), list, &rc);
    EXPECT_EQ(rc, LDAP_NOT_SUPPORTED);
    EXPECT_EQ(ldap_get_lderrno(ld.get(), nullptr, nullptr), LDAP_NOT_SUPPORTED);
}

TEST(LdapControls, DecodingSixControlsAndTheirAbsence) {
    BerElement* ber = ber_alloc_t(LBER_USE_DER);
    // The t sets the tag of the sequence that follows, so the list carries the controls tag in
    // place of the ordinary sequence tag.
    ber_printf(ber, "t{", (ber_tag_t)LDAP_TAG_CONTROLS);
    for (int i = 0; i < 6; ++i) {
        std::string oid = "1.1." + std::to_string(i);
        // Even numbers get a criticality and a three-byte value, odd ones just the OID, so both
        // the optional parts and their defaults are decoded.
        if (i % 2 == 0) {
            ber_printf(ber, "{sbo}", oid.c_str(), 1, "val", (ber_len_t)3);
        } else {
            ber_printf(ber, "{s}", oid.c_str());
        }
    }
    ber_printf(ber, "}");
    // Turns the element from writing to reading, starting again at its first byte.
    ber_reset(ber, 1);
    LDAPControl** ctrls = nullptr;
    ASSERT_EQ(vqldapi_get_controls(ber, &ctrls), LDAP_SUCCESS);
    ASSERT_NE(ctrls, nullptr);
    int n = 0;
    for (; ctrls[n] != nullptr; ++n) {
        EXPECT_EQ(std::string(ctrls[n]->ldctl_oid), "1.1." + std::to_string(n));
        EXPECT_EQ(ctrls[n]->ldctl_iscritical, n % 2 == 0 ? 1 : 0);
        EXPECT_EQ(ctrls[n]->ldctl_value.bv_len, n % 2 == 0 ? 3u : 0u);
    }
    EXPECT_EQ(n, 6);
    ldap_controls_free(ctrls);
    // At the end of the element: no controls.
    ASSERT_EQ(vqldapi_get_controls(ber, &ctrls), LDAP_SUCCESS);
    EXPECT_EQ(ctrls, nullptr);
    ber_free(ber, 1);

    // A last element that is not a controls list.
    ber = ber_alloc_t(LBER_USE_DER);
    // A plain octet string has tag 0x04, not the controls tag, so it counts as no controls rather
    // than as an error.
    ber_printf(ber, "s", "x");
    ber_reset(ber, 1);
    ASSERT_EQ(vqldapi_get_controls(ber, &ctrls), LDAP_SUCCESS);
    EXPECT_EQ(ctrls, nullptr);
    ber_free(ber, 1);
}

TEST(LdapControls, MalformedControlIsADecodingErrorWithoutLeaks) {
    // The second control's OID claims more bytes than the list holds.
    const unsigned char bytes[] = {0xa0, 0x0c, 0x30, 0x03, 0x04, 0x01, 0x31,
                                   0x30, 0x05, 0x04, 0x09, 0x31, 0x32, 0x33};
    // The list's length, 0x0c, is right: 5 bytes of a good control and 7 of a bad one. In the
    // second, 04 09 announces nine bytes where only three follow.
    berval bv = {sizeof(bytes), reinterpret_cast<char*>(const_cast<unsigned char*>(bytes))};
    BerElement* ber = ber_init(&bv);
    ASSERT_NE(ber, nullptr);
    // A deliberately non-null start value, so the null check below proves that the call cleared
    // it. The first control was readable, and since the caller gets no list, the decoder has to
    // free it.
    LDAPControl** ctrls = reinterpret_cast<LDAPControl**>(1);
    EXPECT_EQ(vqldapi_get_controls(ber, &ctrls), LDAP_DECODING_ERROR);
    EXPECT_EQ(ctrls, nullptr);
    ber_free(ber, 1);
}

TEST(LdapControls, BuildControlTakesTheElementBytes) {
    BerElement* ber = ber_alloc_t(LBER_USE_DER);
    ber_printf(ber, "{i}", 5);
    LDAPControl* c = nullptr;
    // No ber_free follows: the call is told to free the element once its bytes are copied into the
    // control.
    ASSERT_EQ(vqldapi_build_control("1.2.840.1", ber, 1, 1, &c), LDAP_SUCCESS);
    EXPECT_STREQ(c->ldctl_oid, "1.2.840.1");
    EXPECT_EQ(c->ldctl_iscritical, 1);
    EXPECT_EQ(hex(&c->ldctl_value), "3003020105");
    ldap_control_free(c);
    // Without an element the control is built with an empty value.
    ASSERT_EQ(vqldapi_build_control("1.2", nullptr, 0, 0, &c), LDAP_SUCCESS);
    EXPECT_EQ(c->ldctl_value.bv_len, 0u);
    ldap_control_free(c);
}

TEST(LdapControls, CopiesOwnTheirBytes) {
    LDAPControl src = {const_cast<char*>("1.2"), {2, const_cast<char*>("ab")}, 1};
    LDAPControl* dup = ldap_control_dup(&src);
    ASSERT_NE(dup, nullptr);
    // The pointers must differ while the contents match; otherwise ldap_control_free would free
    // the string literals in src.
    EXPECT_NE(dup->ldctl_oid, src.ldctl_oid);
    EXPECT_NE(dup->ldctl_value.bv_val, src.ldctl_value.bv_val);
    EXPECT_EQ(std::string(dup->ldctl_value.bv_val, 2), "ab");
    EXPECT_EQ(dup->ldctl_iscritical, 1);
    ldap_control_free(dup);
    // Bytes with a zero length are not copied.
    src.ldctl_value.bv_len = 0;
    // The structure is on the stack, so just the copied OID is freed; ldap_control_free would free
    // the structure too.
    LDAPControl dst;
    ASSERT_EQ(ldap_control_copy_contents(&dst, &src), LDAP_SUCCESS);
    EXPECT_EQ(dst.ldctl_value.bv_val, nullptr);
    ldap_memfree(dst.ldctl_oid);
    EXPECT_EQ(ldap_control_copy_contents(nullptr, &src), LDAP_PARAM_ERROR);
    EXPECT_EQ(ldap_control_copy_contents(&dst, nullptr), LDAP_PARAM_ERROR);
    // Both free functions accept null and do nothing.
    ldap_control_free(nullptr);
    ldap_controls_free(nullptr);
}
