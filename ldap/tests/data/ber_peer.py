#!/usr/bin/python3
"""Independent BER/DER peer for the codec tests, built on pyasn1 (Debian python3-pyasn1).

  ber_peer.py encode    one line per case: <name> <DER hex>, each case built with pyasn1
  ber_peer.py vectors   one line per vector: <name> <hex> <expected fields...>; texts as hex
  ber_peer.py decode    reads "<name> <hex>" lines and prints "<name> <pyasn1 DER re-encoding>"
  ber_peer.py corpus D  writes every case and vector as a binary file into directory D
"""
import subprocess
import sys

from pyasn1.codec.ber import decoder as ber_decoder
from pyasn1.codec.der import encoder
from pyasn1.type import namedtype, tag, univ


def ctx(n, constructed=False):
    fmt = tag.tagFormatConstructed if constructed else tag.tagFormatSimple
    return tag.Tag(tag.tagClassContext, fmt, n)


def app(n, constructed=True):
    fmt = tag.tagFormatConstructed if constructed else tag.tagFormatSimple
    return tag.Tag(tag.tagClassApplication, fmt, n)


def seq(*items, implicit=None, base=univ.Sequence):
    """A sequence (or set) holding exactly these items in this order."""
    types = namedtype.NamedTypes(*[namedtype.NamedType("f%d" % i, it) for i, it in enumerate(items)])
    value = type("Seq", (base,), {"componentType": types})()
    if implicit is not None:
        value = value.subtype(implicitTag=implicit)
    for i, it in enumerate(items):
        value.setComponentByPosition(i, it)
    return value


def st(*items, implicit=None):
    return seq(*items, implicit=implicit, base=univ.Set)


def ostr(b, implicit=None):
    v = univ.OctetString(b if isinstance(b, bytes) else b.encode())
    return v.subtype(implicitTag=implicit) if implicit is not None else v


def der(v):
    return encoder.encode(v).hex()


def nested(depth, inner):
    v = inner
    for _ in range(depth):
        v = seq(v) if v is not None else seq()
    return v


def openssl_integer(n):
    # pyasn1 0.4.8 adds a needless sign byte to some negative integers (-128 as ff 80), so the
    # integer boundaries are checked against OpenSSL's encoder instead.
    out = subprocess.run(["openssl", "asn1parse", "-genstr", "INTEGER:%d" % n, "-noout",
                          "-out", "/dev/stdout"], check=True, capture_output=True).stdout
    return out.hex()


def encode_cases():
    for n in (0, 127, 128, 255, 256, -1, -128, -129, 32767, 32768, -32768, -32769,
              8388607, 8388608, 2147483647, -2147483648):
        print("int_%d" % n, openssl_integer(n))
    cases = []
    cases.append(("enum_10", univ.Enumerated(10)))
    cases.append(("bool_true", univ.Boolean(True)))
    cases.append(("bool_false", univ.Boolean(False)))
    cases.append(("null", univ.Null("")))
    for n in (0, 1, 127, 128, 255, 256, 65535, 65536):
        cases.append(("ostr_%d" % n, ostr(bytes((i * 7) & 0xff for i in range(n)))))
    cases.append(("bits_0", univ.BitString("")))
    cases.append(("bits_1", univ.BitString(binValue="1")))
    cases.append(("bits_8", univ.BitString(binValue="10100101")))
    cases.append(("bits_12", univ.BitString(binValue="101010111100")))
    cases.append(("seq_empty", seq()))
    cases.append(("set_empty", st()))
    cases.append(("seq_depth_12", nested(11, seq(univ.Integer(1)))))
    cases.append(("seq_depth_9_long", nested(8, seq(ostr(b"x" * 200)))))
    cases.append(("seq_big", seq(*[ostr("value-%03d" % i) for i in range(40)])))
    cases.append(("ctx_tag_once", seq(seq(univ.Integer(1), implicit=ctx(0, True)), univ.Integer(2))))
    cases.append(("ctx_prim_tags", seq(univ.Integer(3).subtype(implicitTag=ctx(1)),
                                       ostr("abc", implicit=ctx(2)), univ.Integer(4))))
    cases.append(("high_tag", univ.Integer(5).subtype(implicitTag=ctx(200))))
    # A search request with controls, as the library builds it.
    search = seq(
        univ.Integer(5),
        seq(ostr("dc=example,dc=com"), univ.Enumerated(2), univ.Enumerated(0),
            univ.Integer(100), univ.Integer(30), univ.Boolean(False),
            seq(seq(ostr("objectClass"), ostr("person"), implicit=ctx(3, True)),
                ostr("cn", implicit=ctx(7)),
                seq(seq(ostr("cn"),
                        seq(ostr("a", implicit=ctx(0)), ostr("b", implicit=ctx(1)),
                            ostr("c", implicit=ctx(2))),
                        implicit=ctx(4, True)),
                    implicit=ctx(1, True)),
                seq(seq(ostr("uid"), ostr("x*y"), implicit=ctx(3, True)), implicit=ctx(2, True)),
                implicit=ctx(0, True)),
            seq(ostr("cn"), ostr("mail")),
            implicit=app(3)),
        seq(seq(ostr("1.2.840.113556.1.4.319"), univ.Boolean(True), ostr(b"\x30\x05\x02\x01\x0a\x04\x00")),
            implicit=ctx(0, True)))
    cases.append(("ldap_search", search))
    add = seq(univ.Integer(9),
              seq(ostr("cn=new,dc=x"),
                  seq(seq(ostr("cn"), st(ostr("new"))),
                      seq(ostr("objectClass"), st(ostr("person"), ostr("top")))),
                  implicit=app(8)))
    cases.append(("ldap_add", add))
    for name, value in cases:
        print(name, der(value))


def hx(s):
    return (s if isinstance(s, bytes) else s.encode()).hex() or "-"


def vectors():
    out = []
    out.append(("bind_response",
                seq(univ.Integer(5),
                    seq(univ.Enumerated(49), ostr("dc=matched"), ostr("invalid credentials"),
                        implicit=app(1))),
                ["5", "97", "49", hx("dc=matched"), hx("invalid credentials")]))
    entry_attrs = [("cn", ["alpha", "beta"]), ("mail", ["a@example.com"]),
                   ("description", ["with\x00nul", ""])]
    attrs = seq(*[seq(ostr(a), st(*[ostr(v) for v in vals])) for a, vals in entry_attrs])
    out.append(("search_entry",
                seq(univ.Integer(7), seq(ostr("cn=alpha,dc=example"), attrs, implicit=app(4))),
                ["7", hx("cn=alpha,dc=example")] +
                [hx(a) + ":" + ",".join(hx(v) for v in vals) for a, vals in entry_attrs]))
    out.append(("search_reference",
                seq(univ.Integer(8), seq(ostr("ldap://a.example/"), ostr("ldap://b.example/"),
                                         implicit=app(19))),
                ["8", hx("ldap://a.example/"), hx("ldap://b.example/")]))
    out.append(("empty_reference", seq(univ.Integer(8), seq(implicit=app(19))), ["8"]))
    ctrl_value = b"\x30\x05\x02\x01\x0a\x04\x00"
    out.append(("control", seq(ostr("1.2.840.113556.1.4.319"), univ.Boolean(True), ostr(ctrl_value)),
                [hx("1.2.840.113556.1.4.319"), "1", hx(ctrl_value)]))
    # -2**31 is left out: pyasn1 0.4.8 writes it in five bytes, which a reader of 32-bit
    # integers refuses (checked on its own in the decode tests).
    ints = [0, 1, -1, 127, 128, 255, -128, -129, -32768, 2147483647, -2147483647]
    out.append(("integers", seq(*[univ.Integer(i) for i in ints]), [str(i) for i in ints]))
    out.append(("bits_12", univ.BitString(binValue="101010111100"), ["12", "abc0"]))
    vals = ["v%02d" % i for i in range(20)]
    out.append(("many_values", seq(ostr("attr"), st(*[ostr(v) for v in vals])),
                [hx("attr")] + [hx(v) for v in vals]))
    out.append(("high_tag", univ.Integer(5).subtype(implicitTag=ctx(200)), ["9f8148", "5"]))
    for name, value, fields in out:
        print(name, der(value), *fields)


def corpus(directory):
    """Seeds for the fuzz target: every encoded case and vector, one file each."""
    import contextlib
    import io
    import os
    for produce in (encode_cases, vectors):
        text = io.StringIO()
        with contextlib.redirect_stdout(text):
            produce()
        for line in text.getvalue().splitlines():
            name, data = line.split()[:2]
            with open(os.path.join(directory, name), "wb") as f:
                f.write(bytes.fromhex(data))


def decode():
    for line in sys.stdin:
        name, data = line.split()
        value, rest = ber_decoder.decode(bytes.fromhex(data))
        print(name, der(value) if not rest else "trailing")


if __name__ == "__main__":
    if sys.argv[1] == "corpus":
        corpus(sys.argv[2])
    else:
        {"encode": encode_cases, "vectors": vectors, "decode": decode}[sys.argv[1]]()
