#include "scan/DeepScanState.h"

#include <charconv>
#include <cstdio>

namespace brevinor {
namespace {

constexpr std::string_view kHeading = "brevinor deep scan state 2";

std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

bool ParseUnsigned(std::string_view text, std::uint64_t& out, int base = 10) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

std::string VolumeText(const DeepScanState& s) {
    return "serial " + Hex(s.volumeSerial) + ", " + std::to_string(s.volumeBytes) + " bytes, " +
           std::to_string(s.clusterSize) + "-byte clusters, " + std::to_string(s.mftRecords) + " MFT records";
}

}  // namespace

std::string DeepScanStateText(const DeepScanState& s) {
    std::string out(kHeading);
    out += "\nprogram " + s.programVersion;
    out += "\nvolume " + Hex(s.volumeSerial) + " " + std::to_string(s.volumeBytes) + " " + std::to_string(s.clusterSize) +
           " " + std::to_string(s.mftRecords);
    out += "\nmap " + (s.mapFingerprint == 0 ? std::string("none") : Hex(s.mapFingerprint));
    out += std::string("\nscope ") + (s.wholeVolume ? "all" : "free") + " " + std::to_string(s.requestClusters);
    out += "\nnext " + std::to_string(s.nextCluster);
    out += "\ncounted " + std::to_string(s.bytesRead) + " " + std::to_string(s.unreadableBytes) + " " +
           std::to_string(s.bitmapUnreadableBytes);
    out += "\n";
    for (const ByteRange& r : s.skipped) out += "S " + std::to_string(r.offset) + " " + std::to_string(r.length) + "\n";
    for (const DeepScanState::Taken& t : s.taken) {
        out += t.kind;
        out += " " + std::to_string(t.offset) + "\n";
    }
    return out + "end\n";
}

Result<DeepScanState> ParseDeepScanState(std::string_view text, const std::string& name) {
    const auto fail = [&name](std::size_t line, const std::string& what) -> Result<DeepScanState> {
        return Error::Plain(name + ": line " + std::to_string(line) + ": " + what);
    };
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t newline = text.find('\n', pos);
        if (newline == std::string_view::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, newline - pos));
        pos = newline + 1;
    }
    if (lines.empty() || lines[0] != kHeading) {
        return Error::Plain(name + ": not a deep scan state written by this version of brevinor-cli");
    }
    const auto words = [](std::string_view line) {
        std::vector<std::string_view> out;
        for (std::size_t pos = 0; pos <= line.size();) {
            const std::size_t space = line.find(' ', pos);
            out.push_back(line.substr(pos, space == std::string_view::npos ? std::string_view::npos : space - pos));
            if (space == std::string_view::npos) break;
            pos = space + 1;
        }
        return out;
    };
    DeepScanState s;
    const char* const fields[] = {"program", "volume", "map", "scope", "next", "counted"};
    const std::size_t counts[] = {2, 5, 2, 3, 2, 4};
    constexpr std::size_t kFields = 6;
    for (std::size_t i = 0; i < kFields; ++i) {
        const std::size_t line = i + 1;
        if (line >= lines.size()) return fail(line + 1, "the state ends early: it was not written whole");
        const std::vector<std::string_view> w = words(lines[line]);
        if (w.size() != counts[i] || w[0] != fields[i]) return fail(line + 1, std::string("expected \"") + fields[i] + " ...\"");
        std::uint64_t n[4] = {};
        bool ok = true;
        if (i == 0) {
            s.programVersion = std::string(w[1]);
        } else if (i == 1) {
            ok = ParseUnsigned(w[1], s.volumeSerial, 16) && ParseUnsigned(w[2], s.volumeBytes) && ParseUnsigned(w[3], n[0]) &&
                 ParseUnsigned(w[4], s.mftRecords) && n[0] <= UINT32_MAX;
            s.clusterSize = static_cast<std::uint32_t>(n[0]);
        } else if (i == 2) {
            ok = w[1] == "none" || (ParseUnsigned(w[1], s.mapFingerprint, 16) && s.mapFingerprint != 0);
        } else if (i == 3) {
            ok = (w[1] == "all" || w[1] == "free") && ParseUnsigned(w[2], s.requestClusters);
            s.wholeVolume = w[1] == "all";
        } else if (i == 4) {
            ok = ParseUnsigned(w[1], s.nextCluster);
        } else {
            ok = ParseUnsigned(w[1], s.bytesRead) && ParseUnsigned(w[2], s.unreadableBytes) &&
                 ParseUnsigned(w[3], s.bitmapUnreadableBytes);
        }
        if (!ok) return fail(line + 1, std::string("the ") + fields[i] + " line does not parse");
    }
    for (std::size_t line = kFields + 1; line < lines.size(); ++line) {
        if (lines[line] == "end") return s;
        const std::vector<std::string_view> w = words(lines[line]);
        if (!w.empty() && w[0] == "S") {
            ByteRange r;
            if (w.size() != 3 || !ParseUnsigned(w[1], r.offset) || !ParseUnsigned(w[2], r.length) || r.length == 0 ||
                r.offset > UINT64_MAX - r.length) {
                return fail(line + 1, "expected \"S OFFSET LENGTH\"");
            }
            s.skipped.push_back(r);
            continue;
        }
        std::uint64_t offset = 0;
        if (w.size() != 2 || (w[0] != "F" && w[0] != "I") || !ParseUnsigned(w[1], offset)) {
            return fail(line + 1, "expected \"F OFFSET\", \"I OFFSET\" or \"end\"");
        }
        s.taken.push_back({w[0][0], offset});
    }
    return fail(lines.size(), "the state ends early: it was not written whole");
}

Result<void> CheckStateIsOfThisScan(const DeepScanState& saved, const DeepScanState& now, const std::string& name) {
    if (saved.programVersion != now.programVersion) {
        return Error::Plain(name + ": written by brevinor-cli " + saved.programVersion + ", not by this version (" +
                            now.programVersion + "): start the deep scan afresh");
    }
    if (saved.volumeSerial != now.volumeSerial || saved.volumeBytes != now.volumeBytes ||
        saved.clusterSize != now.clusterSize || saved.mftRecords != now.mftRecords) {
        return Error::Plain(name + ": the state of a deep scan of another volume (" + VolumeText(saved) +
                            "), not of this one (" + VolumeText(now) + ")");
    }
    if (saved.mapFingerprint != now.mapFingerprint) {
        if (saved.mapFingerprint == 0) {
            return Error::Plain(name + ": the state of a deep scan made without a map file: resume it without --map");
        }
        if (now.mapFingerprint == 0) {
            return Error::Plain(name + ": the state of a deep scan made with a map file: resume it with that --map");
        }
        return Error::Plain(name + ": the state of a deep scan made with another map file (" + Hex(saved.mapFingerprint) +
                            ", not " + Hex(now.mapFingerprint) +
                            "): resume it with the map it was made with; a map ddrescue has changed since is another");
    }
    if (saved.wholeVolume != now.wholeVolume) {
        return Error::Plain(name + ": the state of a deep scan of " +
                            (saved.wholeVolume ? "the whole volume (--deep=all)" : "the free space (--deep)") +
                            ": resume it with that scope");
    }
    return {};
}

}  // namespace brevinor
