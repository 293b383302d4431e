// The sort's order on Windows (app/SortCollation.h): the user's locale's, ignoring case,
// as CompareStringEx with NORM_IGNORECASE orders texts; the keys are the system's own
// sort keys (LCMapStringEx with LCMAP_SORTKEY), which compare as bytes in that order.
#pragma once

#include <string>
#include <string_view>

#include "app/SortCollation.h"

namespace brevinor::win32 {

class SystemCollation final : public app::SortCollation {
public:
    // Safe from several threads at once: each makes its texts' keys in buffers of its own.
    void AppendKey(std::string_view text, std::string& key) const override;
};

}  // namespace brevinor::win32
