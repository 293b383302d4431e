// A record of arbitrary bytes through the fixup and every attribute lookup the scan and
// the recovery make.
#include <cstdint>

#include "volume/Attribute.h"
#include "volume/RecordLayout.h"
#include "volume/UpdateSequence.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevinor;
    TDynamicCharArray record(data, data + size);
    // Unfixable records are still walked: the lookup must stay inside any bytes.
    (void)ApplyUpdateSequence(record, "FILE");
    for (const std::uint32_t type : {layout::kTypeStandardInformation, layout::kTypeFileName, layout::kTypeData}) {
        for (const bool skip : {false, true}) {
            const ByteView found = FindAttribute(record, type, skip);
            if (!found.empty() && (found.data() < record.data() || found.data() + found.size() > record.data() + record.size())) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
