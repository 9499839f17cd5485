#!/usr/bin/env python3
"""Writes the starting inputs of the LDAP library's fuzz targets into a folder.

    ldap_fuzz_seeds.py filter|url|dn|result <folder>

The result seeds are search entries, references and results encoded here by hand after
RFC 2251's grammar (a small DER writer), so that the fuzzer starts from well-formed messages.
"""
import os
import sys

FILTERS = [
    "(objectclass=*)", "(&(objectclass=person)(cn=a*))", "(|(cn=Babs*)(!(sn=x)))",
    "(cn=*b*c*d)", "(cn~=jensen)", "(age>=30)", "(age<=30)", "(cn:dn:2.4.6.8:=x)",
    "(:caseExactMatch:=a)", "(cn=\\2a\\28)", "cn=bare", "(cn=a\\", "((cn=a)", "(&)",
]
URLS = [
    "ldap://127.0.0.1:389/o=ace?cn,mail?sub?(cn=a*)", "ldaps://h/o=x??one",
    "<URL:ldap://[::1]:636/o=x?cn?base?(objectclass=*)>", "ldap:///o=a%2cb??sub?(cn=%41)",
    "ldap://h/o=x????!x-critical", "ldap://h:99999/", "URL:ldap://a b/c=d", "ldap://",
]
DNS = [
    "cn=Babs Jensen, ou=people, dc=a, dc=test", 'cn="a, b";o=x', "cn=a\\,b+uid=c,o=x",
    "o=#04024869", "dc=a.b.c", "a@b.c", "cn= , o=", "cn=\\", "=x,,", '"open',
]


def tlv(tag, body):
    n = len(body)
    if n < 0x80:
        head = bytes([n])
    else:
        b = n.to_bytes((n.bit_length() + 7) // 8, "big")
        head = bytes([0x80 | len(b)]) + b
    return bytes([tag]) + head + body


def octets(s, tag=0x04):
    return tlv(tag, s.encode() if isinstance(s, str) else s)


def integer(v, tag=0x02):
    return tlv(tag, v.to_bytes(max(1, (v.bit_length() + 8) // 8), "big", signed=True))


def message(msgid, op, controls=b""):
    return tlv(0x30, integer(msgid) + op + controls)


def entry(dn, attrs):
    body = octets(dn) + tlv(0x30, b"".join(
        tlv(0x30, octets(a) + tlv(0x31, b"".join(octets(v) for v in vals))) for a, vals in attrs))
    return tlv(0x64, body)


def result(tag, code, matched="", text="", referral=None):
    body = integer(code, 0x0a) + octets(matched) + octets(text)
    if referral:
        body += tlv(0xa3, b"".join(octets(u) for u in referral))
    return tlv(tag, body)


def control(oid, critical, value):
    return tlv(0x30, octets(oid) + (tlv(0x01, b"\xff") if critical else b"") + octets(value))


def results():
    e1 = entry("cn=a,o=x", [("cn", ["a"]), ("cn;lang-en", ["A"]), ("mail", ["a@x"])])
    e2 = entry("cn=b,ou=p,o=x", [("objectClass", ["top", "person"]), ("sn", ["b"])])
    ref = tlv(0x73, octets("ldap://h/o=y"))
    ctrls = tlv(0xa0, control("1.2.840.113556.1.4.319", True, b"\x30\x03\x02\x01\x00"))
    done = result(0x65, 0, "o=x", "fine")
    return [
        message(1, e1) + message(1, e2) + message(1, ref) + message(1, done, ctrls),
        message(1, result(0x65, 10, "", "Referral:\nldap://h/o=z", ["ldap://h/o=z"])),
        message(1, e1, ctrls) + message(1, done),
        message(1, result(0x61, 49, "", "bad")),
    ]


def main():
    kind, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    seeds = {"filter": FILTERS, "url": URLS, "dn": DNS}.get(kind)
    if seeds is not None:
        seeds = [s.encode() for s in seeds]
    elif kind == "result":
        seeds = results()
    else:
        sys.exit("unknown kind " + kind)
    for i, s in enumerate(seeds):
        with open(os.path.join(folder, "%s-%02d" % (kind, i)), "wb") as f:
            f.write(s)


if __name__ == "__main__":
    main()
