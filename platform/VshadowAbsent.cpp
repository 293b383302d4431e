// Shadow copies in a build without libvshadow: every volume's are refused, saying why.
#include "platform/VshadowVolume.h"

namespace brevinor {

Result<std::shared_ptr<ShadowCopies>> OpenShadowCopies(std::shared_ptr<VolumeReader>) {
    return Error::Plain("this build cannot read shadow copies (built without libvshadow)");
}

bool ShadowCopiesSupported() { return false; }

}  // namespace brevinor
