#include "platform/FileNames.h"

namespace brevinor {

FileNameRules HostFileNameRules() { return FileNameRules::Windows; }

}  // namespace brevinor
