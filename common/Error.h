// The one error value of the core, and Result<T>, a value or the error that stopped it.
//
// An error says what failed and, where known, where: the MFT record, the cluster, the byte
// offset inside the record or structure (or on the volume), and what was expected and
// found. volume/, scan/ and recovery/ return these; the windows and the command-line tool
// turn them into their own texts, and the error's own words (Message) always reach the
// user somewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace brevinor {

struct Error {
    static constexpr std::uint64_t kUnknown = UINT64_MAX;

    std::string what;                   // the field or step, or a whole sentence
    std::uint64_t offset = kUnknown;    // byte offset inside the record or structure
    std::string expected;               // may be empty
    std::string found;                  // may be empty
    std::uint64_t record = kUnknown;    // MFT record number
    std::uint64_t cluster = kUnknown;   // cluster on the volume

    // "record 37, byte 152: attribute length: expected at least 16, found 0"; a plain
    // error is just its words.
    std::string Message() const;

    // An error that is only words ("the volume ends before the MFT").
    static Error Plain(std::string text) {
        Error error;
        error.what = std::move(text);
        return error;
    }
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

// Damage met while a long operation goes on (a record that does not fix up, a run that
// cannot be read): handed here, and the work carries on.
class DamageSink {
public:
    virtual ~DamageSink() = default;
    virtual void Damage(const Error& error) = 0;
};

}  // namespace brevinor
