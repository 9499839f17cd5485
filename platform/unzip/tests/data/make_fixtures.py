#!/usr/bin/env python3
# Builds the extractor's test archives into the directory given as argument, with the zip command
# and Python's zipfile: sound trees, damaged archives and archives with unsafe names.
import os, shutil, struct, subprocess, sys, zipfile

out = os.path.abspath(sys.argv[1])
os.makedirs(out, exist_ok=True)
os.chdir(out)


def info(name, mode=None, host=3):
    i = zipfile.ZipInfo(name, date_time=(2001, 11, 8, 12, 34, 56))
    i.create_system = host
    if mode is not None:
        i.external_attr = mode << 16
    return i


def patch_central(path, name, attr=None, host=None, method=None):
    """Rewrites fields of one member in place (central directory, and the local header for method)."""
    data = bytearray(open(path, 'rb').read())
    pos = 0
    while True:
        pos = data.find(b'PK\x01\x02', pos)
        if pos < 0:
            break
        nlen, = struct.unpack_from('<H', data, pos + 28)
        if bytes(data[pos + 46:pos + 46 + nlen]).decode() == name:
            if attr is not None:
                struct.pack_into('<I', data, pos + 38, attr)
            if host is not None:
                data[pos + 5] = host
            if method is not None:
                struct.pack_into('<H', data, pos + 10, method)
                local, = struct.unpack_from('<I', data, pos + 42)
                struct.pack_into('<H', data, local + 8, method)
        pos += 4
    open(path, 'wb').write(data)



# A source tree for the zip command: nested directories, an empty file, an executable, text.
src = os.path.join(out, 'src')
shutil.rmtree(src, ignore_errors=True)
os.makedirs(os.path.join(src, 'sub', 'deep'))
os.makedirs(os.path.join(src, 'emptydir'))
open(os.path.join(src, 'a.txt'), 'w').write('hello\n')
open(os.path.join(src, 'empty'), 'w').close()
open(os.path.join(src, 'sub', 'deep', 'n'), 'w').write(''.join('%d\n' % i for i in range(3000)))
with open(os.path.join(src, 'sub', 'bin'), 'wb') as f:
    f.write(bytes((i * 7919) % 251 for i in range(70000)))
os.chmod(os.path.join(src, 'sub', 'bin'), 0o755)
os.chmod(os.path.join(src, 'a.txt'), 0o600)
os.symlink('a.txt', os.path.join(src, 'link-to-a'))
subprocess.run(['zip', '-q', '-r', '-y', os.path.join(out, 'deflated.zip'), '.'], cwd=src, check=True)
subprocess.run(['zip', '-q', '-r', '-y', '-0', os.path.join(out, 'stored.zip'), '.'], cwd=src, check=True)
subprocess.run(['zip', '-q', '-r', '-Z', 'bzip2', os.path.join(out, 'bzip2.zip'), '.'], cwd=src, check=True)
subprocess.run(['zip', '-q', '-P', 'secret', os.path.join(out, 'encrypted.zip'), 'a.txt', 'sub/deep/n'],
               cwd=src, check=True)

# The same kinds of members from zipfile, with modes and hosts set by hand.
with zipfile.ZipFile('modes.zip', 'w') as z:
    z.writestr(info('prog', 0o100755), '#!/bin/sh\necho hi\n', zipfile.ZIP_DEFLATED)
    z.writestr(info('suid', 0o104755), 'x')
    z.writestr(info('readonly', 0o100444), 'x')
    z.writestr(info('private', 0o100600), 'x')
    z.writestr(info('open', 0o100777), 'x')
    z.writestr(info('dir700/', 0o40700), '')
    z.writestr(info('dir700/inner', 0o100644), 'inner')
    z.writestr(info('sticky/', 0o41777), '')
    z.writestr(info('nested/without/dir/entries', 0o100644), 'deep', zipfile.ZIP_DEFLATED)
    z.writestr(info('fat-plain', 0o100644), 'x')
    z.writestr(info('fat-readonly', 0o100644), 'x')
    z.writestr(info('fat-dir/', 0o40755), '')
    z.writestr(info('ntfs-plain', 0o100644), 'x')
    z.writestr(info('unix-zero', 0o100644), 'x')
    z.writestr(info('zero-length', 0o100644), '')
patch_central('modes.zip', 'fat-plain', attr=0x20, host=0)
patch_central('modes.zip', 'fat-readonly', attr=0x21, host=0)
patch_central('modes.zip', 'fat-dir/', attr=0x10, host=0)
patch_central('modes.zip', 'ntfs-plain', attr=0x20, host=11)
patch_central('modes.zip', 'unix-zero', attr=0)

# Listing sizes: 1000 + 3000 bytes.
with zipfile.ZipFile('sizes.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr(info('thousand', 0o100644), 'a' * 1000)
    z.writestr(info('three-thousand', 0o100644), 'b' * 3000)

# Damaged archives.
open('notzip.zip', 'w').write('this is not a zip archive\n')
whole = open('deflated.zip', 'rb').read()
open('truncated.zip', 'wb').write(whole[:len(whole) // 2])
z = zipfile.ZipFile('deflated.zip')
member = z.getinfo('sub/deep/n')
data = bytearray(whole)
nlen, elen = struct.unpack_from('<HH', data, member.header_offset + 26)
data[member.header_offset + 30 + nlen + elen + member.compress_size // 2] ^= 0x55
open('crc.zip', 'wb').write(data)
with zipfile.ZipFile('method.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for name in ('first', 'odd', 'last'):
        z.writestr(info(name, 0o100644), name * 100)
patch_central('method.zip', 'odd', method=98)
shutil.copy('method.zip', 'method99.zip')
patch_central('method99.zip', 'odd', method=99)
with zipfile.ZipFile('empty.zip', 'w'):
    pass
# The last member claims more data than the archive holds (both headers agree on the size).
data = bytearray(open('stored.zip', 'rb').read())
central = data.rfind(b'PK\x01\x02')
local, = struct.unpack_from('<I', data, central + 42)
for pos in (central + 20, central + 24, local + 18, local + 22):
    struct.pack_into('<I', data, pos, 100000)
open('short.zip', 'wb').write(data)

# Unsafe names. OUTSIDE is where nothing may ever appear: the tests extract into a sibling.
outside = os.path.join(os.path.dirname(out), 'outside')
with zipfile.ZipFile('slip.zip', 'w') as z:
    z.writestr(info('../evil-parent', 0o100644), 'evil')
    z.writestr(info('../../outside/evil-grandparent', 0o100644), 'evil')
    z.writestr(info(outside + '/evil-absolute', 0o100644), 'evil')
    z.writestr(info('a/../../b', 0o100644), 'evil')
    z.writestr(info('./c/./d', 0o100644), 'fine')
with zipfile.ZipFile('link-abs.zip', 'w') as z:
    z.writestr(info('link', 0o120777), outside)
    z.writestr(info('link/pwn', 0o100644), 'pwned')
with zipfile.ZipFile('link-rel.zip', 'w') as z:
    z.writestr(info('link', 0o120777), '../outside')
    z.writestr(info('link/pwn', 0o100644), 'pwned')
with zipfile.ZipFile('through-link.zip', 'w') as z:
    z.writestr(info('link/pwn', 0o100644), 'pwned')

# Sixty central entries pointing at one deflated body: a possible zip bomb.
with zipfile.ZipFile('bomb-src.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr(info('body', 0o100644), b'A' * 200000)
data = open('bomb-src.zip', 'rb').read()
end = data.rfind(b'PK\x05\x06')
size, offset = struct.unpack_from('<II', data, end + 12)
entry = data[offset:offset + size]
nlen, = struct.unpack_from('<H', entry, 28)
entries = b''
for i in range(60):
    name = b'body%02d' % i
    e = bytearray(entry[:46] + name + entry[46 + nlen:])
    struct.pack_into('<H', e, 28, len(name))
    entries += bytes(e)
open('bomb.zip', 'wb').write(data[:offset] + entries +
                             struct.pack('<4s4H2IH', b'PK\x05\x06', 0, 0, 60, 60, len(entries),
                                         offset, 0))
os.remove('bomb-src.zip')

# Names unzip cleans: backslash separators of a FAT host, control characters of any host.
with zipfile.ZipFile('names.zip', 'w') as z:
    z.writestr(info('..\\..\\outside\\bs', host=0), 'bs')
    z.writestr(info('fat\\sub\\file', host=0), 'fat')
    z.writestr(info('unix\\keeps\\backslashes', 0o100644), 'unix')
    z.writestr(info('ctl\x1b[1m\tx\ny\x7fz', 0o100644), 'ctl')

# A directory and then a file of the same name.
with zipfile.ZipFile('dir-then-file.zip', 'w') as z:
    z.writestr(info('a/', 0o40755), '')
    z.writestr(info('a/inner', 0o100644), 'inner')
    z.writestr(info('a', 0o100644), 'file')
    z.writestr(info('b', 0o100644), 'bee')
