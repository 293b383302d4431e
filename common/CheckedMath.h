// Overflow-checked arithmetic for every number read from disk.
//
// Each function stores the exact result in out and returns true, or returns false when
// the result does not fit the type (out is then unspecified). GCC and Clang use their
// builtins; other compilers (MSVC) get a portable form.
#pragma once

#include <limits>
#include <type_traits>

namespace brevinor {

template <typename T>
constexpr bool CheckedAdd(T a, T b, T& out) {
    static_assert(std::is_integral_v<T>);
#if defined(__GNUC__) || defined(__clang__)
    return !__builtin_add_overflow(a, b, &out);
#else
    if constexpr (std::is_signed_v<T>) {
        if ((b > 0 && a > std::numeric_limits<T>::max() - b) || (b < 0 && a < std::numeric_limits<T>::min() - b))
            return false;
    } else if (a > std::numeric_limits<T>::max() - b) {
        return false;
    }
    out = static_cast<T>(a + b);
    return true;
#endif
}

template <typename T>
constexpr bool CheckedSub(T a, T b, T& out) {
    static_assert(std::is_integral_v<T>);
#if defined(__GNUC__) || defined(__clang__)
    return !__builtin_sub_overflow(a, b, &out);
#else
    if constexpr (std::is_signed_v<T>) {
        if ((b < 0 && a > std::numeric_limits<T>::max() + b) || (b > 0 && a < std::numeric_limits<T>::min() + b))
            return false;
    } else if (a < b) {
        return false;
    }
    out = static_cast<T>(a - b);
    return true;
#endif
}

template <typename T>
constexpr bool CheckedMul(T a, T b, T& out) {
    static_assert(std::is_integral_v<T>);
#if defined(__GNUC__) || defined(__clang__)
    return !__builtin_mul_overflow(a, b, &out);
#else
    if (a == 0 || b == 0) {
        out = 0;
        return true;
    }
    if constexpr (std::is_signed_v<T>) {
        if (a == -1) return b != std::numeric_limits<T>::min() && (out = static_cast<T>(-b), true);
        if (b == -1) return a != std::numeric_limits<T>::min() && (out = static_cast<T>(-a), true);
        const T lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
        if (a > 0 ? (b > 0 ? a > hi / b : b < lo / a) : (b > 0 ? a < lo / b : a < hi / b)) return false;
    } else if (a > std::numeric_limits<T>::max() / b) {
        return false;
    }
    out = static_cast<T>(a * b);
    return true;
#endif
}

}  // namespace brevinor
