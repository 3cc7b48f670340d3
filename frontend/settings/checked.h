#pragma once

#include <optional>
#include <string>
#include <utility>

namespace nitrate::frontend {

// A value read from a user's text, or the one message every host shows when
// it cannot be used. Reads like std::optional.
template <typename T>
class Checked {
public:
    Checked(T value) : value_(std::move(value)) {}  // NOLINT: a value converts, as into an optional
    static Checked Refused(std::string problem) {
        Checked refused;
        refused.problem_ = std::move(problem);
        return refused;
    }

    bool has_value() const { return value_.has_value(); }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }
    const T& value() const { return value_.value(); }
    T value_or(T otherwise) const { return value_.value_or(std::move(otherwise)); }
    // Empty when the value was taken.
    const std::string& problem() const { return problem_; }

private:
    Checked() = default;
    std::optional<T> value_;
    std::string problem_;
};

}  // namespace nitrate::frontend
