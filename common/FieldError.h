// The error of a field of an on-disk structure that does not hold what it must: where it
// is, what it is, what it must hold and what it holds.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "common/Error.h"

namespace brevinor {

inline Error FieldError(std::uint64_t offset, std::string what, std::string expected, std::string found) {
    Error error;
    error.what = std::move(what);
    error.offset = offset;
    error.expected = std::move(expected);
    error.found = std::move(found);
    return error;
}

}  // namespace brevinor
