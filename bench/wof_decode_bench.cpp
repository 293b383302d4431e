// Decompression throughput of the WOF chunk decoders against wimlib's own decompressor on
// the same chunks. wimlib (libwim.so.15) is loaded at run time, only here: it compresses
// the input chunk by chunk, then both decoders undo every chunk, each checked against the
// input. Prints MB/s of output for each, best of the rounds, in CPU time.
//
// Usage: wof_decode_bench FILE [ROUNDS]   (every algorithm: XPRESS 4/8/16 KiB, LZX 32 KiB)
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "volume/Wof.h"

namespace {

using namespace brevinor;

// wimlib's entry points, resolved by name at run time; their signatures are written here by hand
// and must match the library's.
struct Wimlib {
    int (*createCompressor)(int, std::size_t, unsigned, void**) = nullptr;
    std::size_t (*compress)(const void*, std::size_t, void*, std::size_t, void*) = nullptr;
    int (*createDecompressor)(int, std::size_t, void**) = nullptr;
    int (*decompress)(const void*, std::size_t, void*, std::size_t, void*) = nullptr;

    // Fails if the library or any of the four symbols is missing. The handle is kept open, because
    // the pointers must stay valid until main returns.
    bool Load() {
        void* lib = dlopen("libwim.so.15", RTLD_NOW);
        if (lib == nullptr) return false;
        createCompressor = reinterpret_cast<decltype(createCompressor)>(dlsym(lib, "wimlib_create_compressor"));
        compress = reinterpret_cast<decltype(compress)>(dlsym(lib, "wimlib_compress"));
        createDecompressor = reinterpret_cast<decltype(createDecompressor)>(dlsym(lib, "wimlib_create_decompressor"));
        decompress = reinterpret_cast<decltype(decompress)>(dlsym(lib, "wimlib_decompress"));
        return createCompressor && compress && createDecompressor && decompress;
    }
};

// One chunk as kept: offset is where its bytes start in the input, and stored holds either the
// compressed bytes or, when compression did not shrink the chunk, the raw bytes. The decode loop
// tells these apart by length alone.
struct Chunk {
    std::size_t offset;
    std::vector<std::uint8_t> stored;
};

// CPU time of this thread: the machine may be shared, and wall time would count the others.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [ROUNDS]\n", argv[0]);
        return 2;
    }
    // A non-numeric or non-positive ROUNDS makes atoi give 0 or less, which is raised to one
    // round.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(in)), {});
    Wimlib wim;
    if (!wim.Load()) {
        std::fprintf(stderr, "libwim.so.15 not found (apt-get install libwim15)\n");
        return 1;
    }
    struct Kind {
        const char* name;
        WofAlgorithm algorithm;
        int wimType;  // 1 XPRESS, 2 LZX
        std::size_t chunk;
    };
    const Kind kinds[] = {{"XPRESS 4K", WofAlgorithm::Xpress4K, 1, 4096},
                          {"XPRESS 8K", WofAlgorithm::Xpress8K, 1, 8192},
                          {"XPRESS 16K", WofAlgorithm::Xpress16K, 1, 16384},
                          {"LZX 32K", WofAlgorithm::Lzx, 2, 32768}};
    std::printf("%zu bytes of %s, best of %d rounds, MB/s of output per CPU second\n", input.size(), argv[1], rounds);
    std::printf("%-11s %8s %10s %10s %7s\n", "algorithm", "ratio", "brevinor", "wimlib", "ratio");
    for (const Kind& k : kinds) {
        void* compressor = nullptr;
        void* decompressor = nullptr;
        // Level 50 is passed for every algorithm; failing to make either codec ends the run with
        // status 1.
        if (wim.createCompressor(k.wimType, k.chunk, 50, &compressor) != 0 ||
            wim.createDecompressor(k.wimType, k.chunk, &decompressor) != 0) {
            std::fprintf(stderr, "wimlib: no %s codec\n", k.name);
            return 1;
        }
        std::vector<Chunk> chunks;
        std::size_t storedTotal = 0;
        // The last chunk may be shorter: 10000 bytes at 4 KiB gives 4096, 4096 and 1808.
        for (std::size_t at = 0; at < input.size(); at += k.chunk) {
            const std::size_t n = std::min(k.chunk, input.size() - at);
            std::vector<std::uint8_t> out(n);
            // The limit of n - 1 keeps a chunk compressed only if it got strictly smaller; wimlib
            // returns 0 when its output does not fit, and a one-byte chunk is never tried.
            const std::size_t got = n > 1 ? wim.compress(input.data() + at, n, out.data(), n - 1, compressor) : 0;
            // Kept raw, its length exactly n, which is how the decode loop recognises it.
            if (got == 0) {
                out.assign(input.begin() + static_cast<std::ptrdiff_t>(at), input.begin() + static_cast<std::ptrdiff_t>(at + n));
            } else {
                out.resize(got);
            }
            storedTotal += out.size();
            chunks.push_back({at, std::move(out)});
        }
        std::vector<std::uint8_t> output(input.size());
        // Smallest CPU seconds per decoder, index 0 for brevinor and 1 for wimlib; 1e9 is above
        // any real round.
        double best[2] = {1e9, 1e9};
        for (int r = 0; r < rounds; ++r) {
            for (int which = 0; which < 2; ++which) {
                // Zeroing before each pass lets the comparison below catch a decoder that leaves
                // bytes unwritten.
                std::fill(output.begin(), output.end(), 0);
                const double start = CpuSeconds();
                for (const Chunk& c : chunks) {
                    // Recomputed as during compression, so the short last chunk decodes to its
                    // true length.
                    const std::size_t n = std::min(k.chunk, input.size() - c.offset);
                    std::uint8_t* out = output.data() + c.offset;
                    if (which == 0) {
                        if (!DecompressWofChunk(k.algorithm, c.stored, MutableByteView(out, n)).ok()) return 3;
                    } else if (c.stored.size() == n) {
                        std::memcpy(out, c.stored.data(), n);
                    } else if (wim.decompress(c.stored.data(), c.stored.size(), out, n, decompressor) != 0) {
                        return 3;
                    }
                }
                // The round is timed before the check, so the comparison is not counted.
                best[which] = std::min(best[which], CpuSeconds() - start);
                // A mismatch exits with status 3, the same as a decode error.
                if (output != input) {
                    std::fprintf(stderr, "%s: %s decoded other bytes\n", k.name, which == 0 ? "brevinor" : "wimlib");
                    return 3;
                }
            }
        }
        // Decimal megabytes of output: 100 MB decoded in a best time of 0.5 s prints 200.
        const double mb = static_cast<double>(input.size()) / 1e6;
        // Columns: compression ratio (input over stored bytes), MB/s for each decoder, then
        // brevinor's time over wimlib's, so a value above 1x means brevinor took longer.
        std::printf("%-11s %7.2fx %10.0f %10.0f %6.2fx\n", k.name,
                    static_cast<double>(input.size()) / static_cast<double>(storedTotal), mb / best[0], mb / best[1],
                    best[0] / best[1]);
    }
    return 0;
}
