#!/usr/bin/env python3
"""Compresses data chunk by chunk as Windows' overlay filter stores it, with wimlib's own
compressors (libwim, through ctypes): an independent encoder for the fixtures and the
bench. Also decompresses with wimlib, to compare against.

As a program: wof_chunks.py ALGORITHM INPUT OUTPUT writes the WofCompressedData stream
(chunk table, then chunks) of INPUT to OUTPUT. ALGORITHM is xpress4k, xpress8k,
xpress16k or lzx."""
import ctypes
import ctypes.util
import struct
import sys

XPRESS, LZX = 1, 2
ALGORITHMS = {  # name: (wimlib type, chunk size, WOF algorithm number)
    "xpress4k": (XPRESS, 4096, 0),
    "lzx": (LZX, 32768, 1),
    "xpress8k": (XPRESS, 8192, 2),
    "xpress16k": (XPRESS, 16384, 3),
}

_lib = ctypes.CDLL(ctypes.util.find_library("wim") or "libwim.so.15")
_lib.wimlib_compress.restype = ctypes.c_size_t
_lib.wimlib_compress.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p]
_lib.wimlib_decompress.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p]


class Codec:
    def __init__(self, name, level=50):
        self.kind, self.chunk, self.number = ALGORITHMS[name]
        self.comp = ctypes.c_void_p()
        self.decomp = ctypes.c_void_p()
        if _lib.wimlib_create_compressor(self.kind, self.chunk, level, ctypes.byref(self.comp)) != 0:
            raise RuntimeError("wimlib_create_compressor failed")
        if _lib.wimlib_create_decompressor(self.kind, self.chunk, ctypes.byref(self.decomp)) != 0:
            raise RuntimeError("wimlib_create_decompressor failed")

    def compress(self, data):
        """The compressed chunk, or None when it would not be smaller (stored raw)."""
        out = ctypes.create_string_buffer(len(data))
        n = _lib.wimlib_compress(data, len(data), out, len(data) - 1, self.comp) if len(data) > 1 else 0
        return out.raw[:n] if n else None

    def decompress(self, data, size):
        out = ctypes.create_string_buffer(size)
        if _lib.wimlib_decompress(data, len(data), out, size, self.decomp) != 0:
            raise RuntimeError("wimlib_decompress failed")
        return out.raw


def wof_stream(name, data, keep_raw=()):
    """The WofCompressedData stream of data: chunk ends (relative to the table's end) for
    every chunk but the first, then the chunks. keep_raw: chunk numbers stored as they are."""
    codec = Codec(name)
    chunks = []
    for i in range(0, len(data), codec.chunk):
        piece = data[i:i + codec.chunk]
        packed = None if i // codec.chunk in keep_raw else codec.compress(piece)
        chunks.append(packed if packed is not None else piece)
    width = 8 if len(data) > 0xFFFFFFFF else 4
    table, end = b"", 0
    for c in chunks[:-1]:
        end += len(c)
        table += struct.pack("<Q" if width == 8 else "<I", end)
    return table + b"".join(chunks)


def sample_inputs():
    """Deterministic test inputs of 32 KiB: text, code-like bytes (0xE8 calls with nearby
    targets, for LZX's call translation) and long runs (long match lengths)."""
    seed = 12345

    def rand():
        nonlocal seed
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        return seed >> 8

    words = [b"volume", b"cluster", b"record", b"stream", b"chunk", b"table", b"offset", b"the", b"of", b"a"]
    text = b""
    while len(text) < 32768:
        text += words[rand() % len(words)] + (b"\n" if rand() % 9 == 0 else b" ")
    code = bytearray()
    while len(code) < 32768:
        r = rand() % 4
        if r == 0:
            code += b"\xe8" + struct.pack("<i", (rand() % 4000) - 2000)
        elif r == 1:
            code += bytes([0x48, 0x89, 0x44 + rand() % 4, 0x24, rand() % 256])
        else:
            code += bytes([rand() % 256])
    runs = b"A" * 20000 + bytes(rand() % 256 for _ in range(768)) + b"\0" * 12000
    return {"text": text[:32768], "code": bytes(code[:32768]), "runs": runs[:32768]}


def write_vectors(folder):
    """For each sample input and algorithm: the input, its first chunk compressed, and the
    compressed last 1000 bytes (a short last chunk)."""
    import os
    os.makedirs(folder, exist_ok=True)
    for name, data in sample_inputs().items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        for algorithm in ALGORITHMS:
            codec = Codec(algorithm)
            for suffix, piece in (("", data[:codec.chunk]), (".tail", data[-1000:])):
                packed = codec.compress(piece)
                assert packed is not None and codec.decompress(packed, len(piece)) == piece
                with open(os.path.join(folder, name + suffix + "." + algorithm), "wb") as f:
                    f.write(packed)


class Lcg:
    def __init__(self, seed):
        self.seed = seed

    def next(self):
        self.seed = (self.seed * 1103515245 + 12345) & 0x7FFFFFFF
        return self.seed >> 8

    def bytes(self, n):
        return bytes(self.next() & 0xFF for _ in range(n))


def mixed(seed, size):
    """size bytes of text lines with a few calls (0xE8) between them: 5 to 10 times
    smaller compressed, different for every seed."""
    r = Lcg(seed)
    parts, n = [], 0
    while n < size:
        if r.next() % 8 == 0:
            p = b"\xe8" + struct.pack("<i", r.next() % 5000 - 2500) + b"\x90\x90"
        else:
            p = b"%d: record %d cluster %d stream %d\n" % (seed, r.next() % 64, r.next() % 32, r.next() % 16)
        parts.append(p)
        n += len(p)
    return b"".join(parts)[:size]


def stamped(seed, size):
    """size bytes of 512-byte blocks, each a stamp (seed, offset) and the same text: every
    chunk different, yet about 15 times smaller compressed (keeps the fixture small)."""
    body = mixed(seed, 512)
    out = bytearray()
    while len(out) < size:
        out += (b"%d %x\n" % (seed, len(out)) + body)[:512]
    return bytes(out[:size])


def merge(ranges):
    out = []
    for o, n in ranges:
        if out and out[-1][0] + out[-1][1] == o:
            out[-1] = (out[-1][0], out[-1][1] + n)
        else:
            out.append((o, n))
    return out


def reparse_point(number):
    return struct.pack("<IHHIIII", 0x80000017, 16, 0, 1, 2, 1, number)


def populate(mount, table):
    """Writes the WOF files of the fixture under mount (an ntfs-3g mount with
    streams_interface=windows) and lists them in table: path, record, size, sha256,
    algorithm, lost ranges ("-" for none), whether to delete it."""
    import hashlib
    import os
    rows = []
    for name, (kind, chunk, number) in ALGORITHMS.items():
        os.mkdir(os.path.join(mount, name))
        cases = {
            "one.txt": mixed(number * 10 + 1, 3000),
            "exact.bin": mixed(number * 10 + 2, 4 * chunk),
            "large.bin": stamped(number * 10 + 3, 2 * 1024 * 1024 + 123),
            "rawchunk.bin": mixed(number * 10 + 4, chunk) + Lcg(number).bytes(chunk) + mixed(number * 10 + 5, 100),
            "empty.bin": b"",
            "damaged.bin": mixed(number * 10 + 6, 3 * chunk - 7),
        }
        if name in ("xpress8k", "lzx"):
            cases["pasttable.bin"] = mixed(number * 10 + 7, 3 * chunk)
        deleted = {"large.bin", "rawchunk.bin", "damaged.bin"} | (
            {"empty.bin", "one.txt"} if kind == LZX else {"exact.bin", "pasttable.bin"})
        for file, data in cases.items():
            stream = bytearray(wof_stream(name, data))
            lost = []
            table_bytes = 4 * (max(1, -(-len(data) // chunk)) - 1)
            if file == "damaged.bin":
                start = table_bytes + struct.unpack_from("<I", stream, 0)[0]
                if kind == LZX:
                    stream[start + 1] = 0x00  # block type 0: no such block
                else:
                    stream[start:start + 256] = b"\x11" * 256  # every symbol 1 bit long
                lost = [(chunk, chunk)]
            if file == "pasttable.bin":
                struct.pack_into("<I", stream, 0, 0xFFFFFF00)  # chunk 0 ends far past the stream
                lost = [(0, chunk), (chunk, chunk)]
            path = os.path.join(mount, name, file)
            with open(path, "wb"):
                pass
            with open(path + ":WofCompressedData", "wb") as f:
                f.write(stream)
            if data:
                os.truncate(path, len(data))
            record = os.stat(path).st_ino
            os.setxattr(path, "system.ntfs_reparse_data", reparse_point(number))
            ranges = ",".join("%d+%d" % r for r in merge(lost)) or "-"
            rows.append((name + "/" + file, record, len(data), hashlib.sha256(data).hexdigest(), name, ranges,
                         1 if file in deleted else 0))
    with open(table, "w") as f:
        f.write("# written by tools/make-wof-fixture.sh\n")
        f.write("name\trecord\tsize\tsha256\talgorithm\tlost\tdeleted\n")
        for row in rows:
            f.write("\t".join(str(c) for c in row) + "\n")


if __name__ == "__main__":
    if sys.argv[1] == "vectors":
        write_vectors(sys.argv[2])
        sys.exit(0)
    if sys.argv[1] == "populate":
        populate(sys.argv[2], sys.argv[3])
        sys.exit(0)
    with open(sys.argv[2], "rb") as f:
        data = f.read()
    with open(sys.argv[3], "wb") as f:
        f.write(wof_stream(sys.argv[1], data))
