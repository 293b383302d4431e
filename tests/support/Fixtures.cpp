#include "tests/support/Fixtures.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <iterator>
#include <sstream>
#include <utility>
#include <stdexcept>

namespace brevinor::test {

std::string FixtureImage(const std::string& name) { return std::string(BREVINOR_FIXTURE_DIR) + "/" + name + ".img"; }

std::string MissingFixture(const std::string& name) {
    return "fixture archive tests/fixtures/" + name + ".img.tar.xz is missing or was not unpacked (no " +
           FixtureImage(name) + ")";
}

namespace {
std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char c = s[++i];
            out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c);
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}
}  // namespace

std::vector<std::vector<std::string>> ReadFixtureTable(const std::string& file) {
    std::ifstream in(std::string(BREVINOR_FIXTURE_SOURCE_DIR) + "/" + file);
    if (!in) throw std::runtime_error("no fixture table " + file);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (std::exchange(header, false)) continue;
        std::vector<std::string>& cells = rows.emplace_back();
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, '\t');) cells.push_back(cell);
    }
    return rows;
}

std::vector<ManifestEntry> ReadManifest(const std::string& name) {
    std::vector<ManifestEntry> out;
    for (const std::vector<std::string>& cells : ReadFixtureTable(name + ".manifest.tsv")) {
        if (cells.size() < 5) continue;
        out.push_back({Unescape(cells[0]), std::stoull(cells[1]), cells[2], cells[3] == "1", cells[4],
                       cells.size() > 5 ? std::stoull(cells[5]) : 0});
    }
    return out;
}

std::string DeletedFileSha256(const std::string& fixture, const std::string& path) {
    const bool bareName = path.find('/') == std::string::npos;
    for (const ManifestEntry& e : ReadManifest(fixture)) {
        if (!e.deleted) continue;
        const std::string last = e.name.substr(e.name.find_last_of('/') + 1);
        if (e.name == path || (bareName && last == path)) return e.sha256;
    }
    return "?";
}

TDynamicCharArray ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return TDynamicCharArray(std::istreambuf_iterator<char>(in), {});
}

std::string MakeTempDir() {
    // A new folder with a random name; create_directory says false when the name is taken.
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::random_device random;
    for (int attempt = 0; attempt < 100 && !error; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "brevinor-test-%08x", static_cast<unsigned>(random()));
        const std::filesystem::path dir = base / name;
        if (std::filesystem::create_directory(dir, error)) return dir.generic_string();
    }
    throw std::runtime_error("cannot make a temporary folder: " + error.message());
}

// A compact SHA-256, for comparing recovered files with the fixtures' manifests.
std::string Sha256Hex(ByteView data) {
    static constexpr std::array<std::uint32_t, 64> k = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    std::array<std::uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    TDynamicCharArray msg(data.begin(), data.end());
    const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
    msg.push_back(0x80);
    while (msg.size() % 64 != 56) msg.push_back(0);
    for (int i = 7; i >= 0; --i) msg.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    const auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    for (std::size_t chunk = 0; chunk < msg.size(); chunk += 64) {
        std::array<std::uint32_t, 64> w{};
        for (int i = 0; i < 16; ++i) {
            w[i] = (std::uint32_t{msg[chunk + 4 * i]} << 24) | (std::uint32_t{msg[chunk + 4 * i + 1]} << 16) |
                   (std::uint32_t{msg[chunk + 4 * i + 2]} << 8) | std::uint32_t{msg[chunk + 4 * i + 3]};
        }
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        auto [a, b, c, d, e, f, g, hh] = h;
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        const std::array<std::uint32_t, 8> add = {a, b, c, d, e, f, g, hh};
        for (int i = 0; i < 8; ++i) h[i] += add[i];
    }
    std::string out;
    char buf[9];
    for (const std::uint32_t v : h) {
        std::snprintf(buf, sizeof buf, "%08x", v);
        out += buf;
    }
    return out;
}

}  // namespace brevinor::test
