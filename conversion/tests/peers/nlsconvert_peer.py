#!/usr/bin/env python3
"""Cross-check of nlsconvert against real converters on real text.

The corpora are the translated strings of the gettext catalogues on this machine
(/usr/share/locale/<lang>/LC_MESSAGES/*.mo), one text line per corpus line. For each
(encoding, language) pair the lines are kept that the peer converts both ways without loss and
that hold no character of the pair's reviewed deviations; then:

  forward:  peer encodes the corpus  -> nlsconvert -s ENC -t UTF-8    -> must equal the corpus
  reverse:  nlsconvert -s UTF-8 -t ENC on the corpus -> must equal the peer's bytes
            (stateful encodings: the peer decodes our bytes, which must give the corpus back)

The peer is glibc iconv (the iconv command for whole files; glibc's iconv(3) through ctypes to
filter lines) or a Python codec where glibc's table differs from the one this system follows.
Prints one line per pair, then "N passed, N failed"; exits non-zero when a pair fails.

Usage: nlsconvert_peer.py PATH-TO-NLSCONVERT SETS [ENCODING...]
  SETS: the converter sets linked into that nlsconvert, comma-separated (jpn,cck,sb); the pairs
  of other sets are left out and named. ENCODING: check only the pairs of these names.
"""

import ctypes
import gettext
import glob
import os
import subprocess
import sys
import tempfile

LOCALE_DIR = "/usr/share/locale"
MIN_LINES = 100  # a pair that keeps fewer lines proves too little and fails
MAX_LINES = 6000  # beyond every distinct character, more lines add time rather than evidence


class Pair:
    def __init__(self, converter_set, ours, lang, peer, stateful=False, also=None, exclude=(),
                 note="", decoder=None):
        self.converter_set = converter_set  # "core", or the converter set that holds the encoding
        self.ours = ours  # the name given to nlsconvert
        self.decoder = decoder or ours  # the name to read it by, where that differs
        self.lang = lang
        self.peer = peer  # "glibc:NAME" or "python:codec"
        self.stateful = stateful
        self.also = also  # a second peer whose bytes must agree (tables said to be identical)
        self.exclude = exclude  # reviewed deviations: (first, last) code point ranges
        self.note = note


PUA = (0xE000, 0xF8FF)

# Reviewed deviations from glibc. The Japanese tables follow Python's euc_jp, where JIS X 0212
# 0x2237 is TILDE (read only, as U+007E is ASCII) and U+FF5E has no EUC-JP code; glibc maps
# 0x8FA2B7 to and from U+FF5E.
EUCJP_GLIBC_ONLY = ((0xFF5E, 0xFF5E),)
# ISO_8859-7:1987 is the 1987 edition: 0xA1 and 0xA2 are U+02BD and U+02BC, and 0xA4, 0xA5, 0xAA
# are unassigned; glibc has the 2003 edition (U+2018, U+2019, U+20AC, U+20AF, U+037A).
GREEK_2003_ONLY = ((0x2018, 0x2019), (0x20AC, 0x20AC), (0x20AF, 0x20AF), (0x037A, 0x037A))
# KS C 5601-1987 as the converter has it lacks the three codes that KS X 1001 added in 1998 and
# 2002 and glibc's EUC-KR has: 0xA2E6 EURO SIGN, 0xA2E7 REGISTERED SIGN, 0xA2E8 CIRCLED HANGUL IEUNG U.
# The catalogues installed on a machine vary with its packages, so lines with them are left out.
KSC_1998_ONLY = ((0x20AC, 0x20AC), (0x00AE, 0x00AE), (0x327E, 0x327E))

PAIRS = [
    Pair("jpn", "EUC-JP", "ja", "glibc:EUC-JP", exclude=EUCJP_GLIBC_ONLY),
    Pair("jpn", "Shift_JIS", "ja", "python:shift_jis"),
    Pair("jpn", "ISO-2022-JP", "ja", "glibc:ISO-2022-JP", stateful=True),
    Pair("cck", "GB2312", "zh_CN", "glibc:EUC-CN"),
    Pair("cck", "GBK", "zh_CN", "glibc:GBK", exclude=(PUA,), note="non-PUA text"),
    Pair("cck", "Big5", "zh_TW", "python:big5"),
    Pair("cck", "cns11643_1", "zh_TW", "glibc:EUC-TW"),
    Pair("cck", "hz-gb-2312", "zh_CN", "python:hz", stateful=True),
    Pair("cck", "ISO-2022-CN-GB", "zh_CN", "glibc:ISO-2022-CN", stateful=True,
         also="glibc:EUC-CN", decoder="ISO-2022-CN"),
    Pair("cck", "KS_C_5601-1987", "ko", "glibc:EUC-KR", exclude=KSC_1998_ONLY),
    Pair("cck", "ISO-2022-KR", "ko", "python:iso2022_kr", stateful=True, exclude=KSC_1998_ONLY),
    Pair("sb", "windows-1251", "ru", "glibc:CP1251", also="python:cp1251"),
    Pair("sb", "windows-1250", "pl", "glibc:CP1250", also="python:cp1250"),
    Pair("sb", "windows-1253", "el", "glibc:CP1253", also="python:cp1253"),
    Pair("sb", "windows-1254", "tr", "glibc:CP1254", also="python:cp1254"),
    Pair("sb", "windows-1255", "he", "glibc:CP1255", also="python:cp1255"),
    Pair("sb", "windows-1256", "ar", "glibc:CP1256", also="python:cp1256"),
    Pair("sb", "windows-1258", "vi", "glibc:CP1258", also="python:cp1258"),
    Pair("sb", "ISO_8859-2:1987", "pl", "glibc:ISO-8859-2"),
    Pair("sb", "ISO_8859-5:1988", "ru", "glibc:ISO-8859-5"),
    Pair("sb", "ISO_8859-7:1987", "el", "glibc:ISO-8859-7", exclude=GREEK_2003_ONLY),
    Pair("sb", "ISO_8859-9:1989", "tr", "glibc:ISO-8859-9"),
    Pair("sb", "KOI8-R", "ru", "glibc:KOI8-R"),
    Pair("core", "UNICODE-1-1-UTF-7", "ja", "python:utf-7", stateful=True),
]


# ---- glibc iconv(3) through ctypes, for filtering single lines strictly ----

_libc = ctypes.CDLL("libc.so.6", use_errno=True)
_libc.iconv_open.restype = ctypes.c_void_p
_libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_libc.iconv.restype = ctypes.c_size_t
_libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p),
                        ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_void_p),
                        ctypes.POINTER(ctypes.c_size_t)]
_libc.iconv_close.argtypes = [ctypes.c_void_p]
_ICONV_FAILED = ctypes.c_size_t(-1).value


class GlibcConverter:
    def __init__(self, to, frm):
        self.cd = _libc.iconv_open(to.encode(), frm.encode())
        if self.cd in (None, _ICONV_FAILED):
            raise RuntimeError("glibc iconv has no %s to %s" % (frm, to))

    def convert(self, data):
        """The whole of `data` converted and flushed, or None when glibc refuses any of it."""
        _libc.iconv(self.cd, None, None, None, None)
        src = ctypes.create_string_buffer(data, len(data))
        room = 8 * len(data) + 16
        dst = ctypes.create_string_buffer(room)
        inp = ctypes.c_void_p(ctypes.addressof(src))
        inleft = ctypes.c_size_t(len(data))
        outp = ctypes.c_void_p(ctypes.addressof(dst))
        outleft = ctypes.c_size_t(room)
        if _libc.iconv(self.cd, ctypes.byref(inp), ctypes.byref(inleft), ctypes.byref(outp),
                       ctypes.byref(outleft)) == _ICONV_FAILED or inleft.value != 0:
            return None
        if _libc.iconv(self.cd, None, None, ctypes.byref(outp),
                       ctypes.byref(outleft)) == _ICONV_FAILED:
            return None
        return dst.raw[:room - outleft.value]


class Peer:
    """Encodes and decodes text with glibc or a Python codec; None where it refuses."""

    def __init__(self, spec):
        self.kind, self.name = spec.split(":", 1)
        if self.kind == "glibc":
            self.enc = GlibcConverter(self.name, "UTF-8")
            self.dec = GlibcConverter("UTF-8", self.name)

    def encode(self, text):
        if self.kind == "python":
            try:
                return text.encode(self.name)
            except UnicodeError:
                return None
        return self.enc.convert(text.encode("utf-8"))

    def decode(self, data):
        if self.kind == "python":
            try:
                return data.decode(self.name)
            except UnicodeError:
                return None
        out = self.dec.convert(data)
        return None if out is None else out.decode("utf-8", "replace")

    def encode_file(self, text, path):
        """The whole corpus as the peer writes it (the iconv command for glibc)."""
        if self.kind == "python":
            data = text.encode(self.name)
        else:
            data = subprocess.run(["iconv", "-f", "UTF-8", "-t", self.name],
                                  input=text.encode("utf-8"), stdout=subprocess.PIPE,
                                  check=True).stdout
        with open(path, "wb") as f:
            f.write(data)
        return data

    def decode_file(self, path):
        with open(path, "rb") as f:
            data = f.read()
        if self.kind == "python":
            return data.decode(self.name, "replace")
        run = subprocess.run(["iconv", "-f", self.name, "-t", "UTF-8", path],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return run.stdout.decode("utf-8", "replace") + (
            "" if run.returncode == 0 else "\n[iconv: %s]" % run.stderr.decode(errors="replace"))


# ---- corpora ----

_corpora = {}


def corpus_lines(lang):
    """Distinct non-empty translated lines of the language's catalogues, in a fixed order."""
    if lang in _corpora:
        return _corpora[lang]
    lines = set()
    for path in sorted(glob.glob(os.path.join(LOCALE_DIR, lang, "LC_MESSAGES", "*.mo"))):
        try:
            with open(path, "rb") as f:
                catalog = gettext.GNUTranslations(f)._catalog
        except Exception:  # a catalogue Python cannot parse is no text for us
            continue
        for key, value in catalog.items():
            if key == "" or not isinstance(value, str):
                continue
            for line in value.split("\n"):
                # Control characters (CR above all) are line-end business, not text to compare.
                if line and not any(ord(c) < 0x20 and c != "\t" for c in line):
                    lines.add(line)
    _corpora[lang] = sorted(lines)
    return _corpora[lang]


def in_repertoire(pair, peer, also, line):
    if any(lo <= ord(c) <= hi for c in line for lo, hi in pair.exclude):
        return False
    data = peer.encode(line)
    if data is None or peer.decode(data) != line:
        return False
    if also is not None:
        other = also.encode(line)
        if other is None or also.decode(other) != line:
            return False
        if not pair.stateful and other != data:
            return False
    return True


def select(lines, keep):
    """Every line that brings a character not seen before, then others up to MAX_LINES; only lines
    that keep(line) accepts count. keep is slow (the peers convert the line both ways), so it is
    asked only of lines that could be chosen: a line bringing nothing new waits, and the first of
    those that keep accepts fill what is left."""
    seen = set()
    chosen = []
    rest = []
    for line in lines:
        new = set(line) - seen
        if new:
            if keep(line):
                seen |= new
                chosen.append(line)
        else:
            rest.append(line)
    room = max(0, MAX_LINES - len(chosen))
    for line in rest:
        if room == 0:
            break
        if keep(line):
            chosen.append(line)
            room -= 1
    return chosen


# ---- the check ----

def run_nlsconvert(nlsconvert, source, target, infile, outfile):
    run = subprocess.run([nlsconvert, "-s", source, "-t", target, infile, "-o", outfile, "-r"],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if run.returncode != 0:
        return "nlsconvert -s %s -t %s exited %d: %s" % (
            source, target, run.returncode, run.stderr.decode(errors="replace").strip()[:300])
    return None


def first_difference(expected, got):
    exp_lines = expected.split("\n")
    got_lines = got.split("\n")
    for i, (a, b) in enumerate(zip(exp_lines, got_lines)):
        if a != b:
            return "line %d: expected %r, got %r" % (i + 1, a[:80], b[:80])
    return "line counts differ: expected %d, got %d" % (len(exp_lines), len(got_lines))


def first_byte_difference(expected, got):
    exp_lines = expected.split(b"\n")
    got_lines = got.split(b"\n")
    for i, (a, b) in enumerate(zip(exp_lines, got_lines)):
        if a != b:
            return "line %d: expected %s, got %s" % (i + 1, a[:60].hex(), b[:60].hex())
    return "line counts differ: expected %d, got %d" % (len(exp_lines), len(got_lines))


def check_pair(nlsconvert, pair, work):
    """Returns (line count, distinct characters, failure text or None)."""
    peer = Peer(pair.peer)
    also = Peer(pair.also) if pair.also else None
    lines = select(corpus_lines(pair.lang), lambda l: in_repertoire(pair, peer, also, l))

    def result(failure=None):
        return len(lines), len(set("".join(lines))), failure

    if len(lines) < MIN_LINES:
        return result("only %d lines of %s text in the repertoire" % (len(lines), pair.lang))
    text = "\n".join(lines) + "\n"
    stem = os.path.join(work, pair.ours.replace("/", "_") + "." + pair.lang)
    corpus = stem + ".utf8"
    with open(corpus, "wb") as f:
        f.write(text.encode("utf-8"))
    in_peer = stem + ".peer"
    peer_bytes = peer.encode_file(text, in_peer)

    out_utf8 = stem + ".out.utf8"
    failure = run_nlsconvert(nlsconvert, pair.decoder, "UTF-8", in_peer, out_utf8)
    if failure:
        return result("forward: " + failure)
    with open(out_utf8, "rb") as f:
        got = f.read().decode("utf-8", "replace")
    if got != text:
        return result("forward: " + first_difference(text, got))

    out_enc = stem + ".out.enc"
    failure = run_nlsconvert(nlsconvert, "UTF-8", pair.ours, corpus, out_enc)
    if failure:
        return result("reverse: " + failure)
    if pair.stateful:
        got = peer.decode_file(out_enc)
        if got != text:
            return result("reverse, decoded by the peer: " + first_difference(text, got))
    else:
        with open(out_enc, "rb") as f:
            ours = f.read()
        if ours != peer_bytes:
            return result("reverse: " + first_byte_difference(peer_bytes, ours))
    return result()


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    nlsconvert = sys.argv[1]
    linked = {"core"} | set(filter(None, sys.argv[2].split(",")))
    only = sys.argv[3:]
    passed = failed = 0
    absent = [p.ours for p in PAIRS if p.converter_set not in linked]
    if absent:
        print("not linked into this nlsconvert, so not checked: " + ", ".join(absent))
    with tempfile.TemporaryDirectory(prefix="nlsconvert-peer-") as work:
        for pair in PAIRS:
            if pair.converter_set not in linked or (only and pair.ours not in only):
                continue
            try:
                count, chars, failure = check_pair(nlsconvert, pair, work)
            except (RuntimeError, subprocess.CalledProcessError, OSError) as e:
                count, chars, failure = 0, 0, "peer failed: %s" % e
            label = "%s vs %s [%s]%s" % (pair.ours, pair.peer, pair.lang,
                                         ", " + pair.note if pair.note else "")
            if failure:
                failed += 1
                print("FAIL %s, %d lines: %s" % (label, count, failure))
            else:
                passed += 1
                print("PASS %s, %d lines, %d distinct characters" % (label, count, chars))
            sys.stdout.flush()
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
