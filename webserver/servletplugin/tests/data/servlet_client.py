#!/usr/bin/python3
"""A client of the servlet plug-in under vq-httpd, with Python's urllib and http.client as the
reference for what a text or a form should come back as.

servlet_client.py texts <port> <docroot>
    Texts beyond U+FFFF, with U+0000 and with lone surrogates, through every road that hands a text
    between the server and the servlet engine: parameter names and values (query and form body),
    include and forward paths, response and request header values, request variables and session
    ids. Writes the files the path cases read into docroot, then prints one line per case:
    "<road> <text as escapes>\t<answer as hex>\t<expected as hex>". A text a servlet makes is
    expected back with each lone surrogate as U+FFFD, as Python reads UTF-16 with errors="replace";
    a text a client sends goes as urllib encodes it (UTF-8) and comes back as parse_qsl reads it.

servlet_client.py forms <port>
    Form bodies of up to 1 MiB posted to the form servlet, which lists every name in first-seen
    order with its values in order: "<form> params=<n> equal=<yes|no> <first difference>".
"""
import http.client
import os
import sys
import urllib.parse

TEXTS = [
    "plain",
    "caf\u00e9 \u20ac",
    "\U0001F600",
    "a\U0010FFFFz\U00010000",
    "x\x00y",
    "\x00",
    "\ud800",
    "\udc00",
    "a\ud83dz",
    "\ude00\ud83d",
    "\U0001F600\x00\ud800\u00e9",
]


def fffd(text):
    """What Java hands over for a String: lone surrogates as U+FFFD."""
    return text.encode("utf-16-le", "surrogatepass").decode("utf-16-le", "replace")


def sendable(text):
    return fffd(text) == text


def java_escapes(text):
    """Every UTF-16 unit outside printable ASCII (and the backslash) as \\uXXXX."""
    units = text.encode("utf-16-le", "surrogatepass")
    out = []
    for i in range(0, len(units), 2):
        unit = units[i] | units[i + 1] << 8
        out.append(chr(unit) if 0x20 < unit < 0x7F and unit != 0x5C else "\\u%04x" % unit)
    return "".join(out)


class Client:
    def __init__(self, port):
        self.port = port

    def request(self, method, target, body=None, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=600)
        conn.request(method, target, body=body, headers=headers or {})
        response = conn.getresponse()
        data = response.read()
        conn.close()
        return response, data

    def get(self, target, headers=None):
        return self.request("GET", target, headers=headers)

    def post_form(self, target, body):
        return self.request("POST", target, body=body,
                            headers={"Content-Type": "application/x-www-form-urlencoded"})


def form_listing(pairs, content_length):
    """The form servlet's answer for parse_qs's reading: names first-seen, values in order."""
    grouped = {}
    for name, value in pairs:
        grouped.setdefault(name, []).append(value)
    lines = [n + "=" + v + "\n" for n, values in grouped.items() for v in values]
    return ("".join(lines) + "content-length=%d\n" % content_length).encode("utf-8")


def texts(client, docroot):
    cases = []

    def case(road, text, got, want):
        cases.append("%s %s\t%s\t%s" % (road, java_escapes(text), got.hex(), want.hex()))

    def servlet(query, headers=None):
        return client.get("/ctx/text?" + urllib.parse.urlencode(query), headers)

    for i, text in enumerate(TEXTS):
        want = fffd(text)
        if sendable(text):
            query = urllib.parse.urlencode([(text, "v"), ("k", text)])
            pairs = urllib.parse.parse_qsl(query, keep_blank_values=True)
            _, got = client.get("/ctx/form?" + query)
            case("query-parameter", text, got, form_listing(pairs, -1))
            _, got = client.post_form("/ctx/form", query)
            case("form-parameter", text, got, form_listing(pairs, -1))
        if "\x00" not in want:
            name = "t%d-%s.txt" % (i, want)
            with open(os.path.join(docroot.encode(), name.encode("utf-8")), "wb") as f:
                f.write(("file %d\n" % i).encode())
            _, direct = client.get(urllib.parse.quote("/" + name))
            for road in ("include", "forward"):
                _, got = servlet({"op": road, "uri": java_escapes("/t%d-%s.txt" % (i, text))})
                case(road + "-path", text, got, (road + "\n").encode() + direct)
        response, _ = servlet({"op": "header", "v": java_escapes(text)},
                              {"X-In": text.encode("utf-8")}
                              if sendable(text) and "\x00" not in text else None)
        if "\x00" not in want:
            case("response-header", text, response.getheader("x-echo", "").encode("latin-1"),
                 want.encode("utf-8"))
        if sendable(text) and "\x00" not in text:
            case("request-header", text, response.getheader("x-in-echo", "").encode("latin-1"),
                 text.encode("utf-8"))
        _, got = servlet({"op": "variable", "n": java_escapes("n" + text),
                          "v": java_escapes(text + "v")})
        case("request-variable", text, got, ("n%s=%sv" % (want, want)).encode("utf-8"))
        _, got = servlet({"op": "session", "id": java_escapes("s" + text)})
        case("session-id", text, got, b"created=true valid=true found=true gone=true")
    for line in cases:
        print(line)


def forms(client):
    def distinct(count):
        return "&".join("k%d=" % i for i in range(count))

    def repeated(count):
        first = ["n%d=a%d" % (i, i) for i in range(count)]
        second = ["n%d=b%d" % (i, i) for i in range(count)]
        return "&".join(first + second)

    bodies = [
        ("distinct-1MiB", distinct(128000)),
        ("repeated", repeated(35000)),
        ("mixed", "&".join(["x=1", distinct(20000), "x=2", "%F0%9F%98%80=%00", "x=3"])),
    ]
    for label, body in bodies:
        pairs = urllib.parse.parse_qsl(body, keep_blank_values=True)
        _, got = client.post_form("/ctx/form", body)
        want = form_listing(pairs, -1)
        where = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b),
                     min(len(got), len(want)))
        difference = "" if got == want else "at byte %d: %r / %r" % (
            where, got[where:where + 40], want[where:where + 40])
        print("%s params=%d bytes=%d equal=%s %s" % (
            label, len(pairs), len(body), "yes" if got == want else "no", difference))


def main():
    client = Client(int(sys.argv[2]))
    if sys.argv[1] == "texts":
        texts(client, sys.argv[3])
    else:
        forms(client)


if __name__ == "__main__":
    main()
