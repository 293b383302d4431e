// Linux keeps no shadow copy devices: every volume's shadow copies are the stores inside it.
#include "platform/SystemShadowCopies.h"

namespace brevinor {

std::shared_ptr<ShadowDeviceSource> SystemShadowDeviceSource() { return nullptr; }

}  // namespace brevinor
