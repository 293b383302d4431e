#include "platform/FileNames.h"

namespace brevinor {

FileNameRules HostFileNameRules() { return FileNameRules::Posix; }

}  // namespace brevinor
