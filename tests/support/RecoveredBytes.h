// The bytes a recovered file would be written with, read into memory, for tests.
#pragma once

#include "recovery/Recovery.h"
#include "recovery/StreamReader.h"

namespace brevinor::test {

inline TDynamicCharArray RecoveredBytes(VolumeReader& volume, const RecoveredFile& file, StreamLosses* losses = nullptr) {
    StreamLosses ignored;
    return ReadStream(volume, file.stream, 512, losses != nullptr ? *losses : ignored);
}

}  // namespace brevinor::test
