// What an operation that can fail gives back: success, or what failed and why, so a caller
// that tells the sysop has the reason in hand instead of asking a global afterwards. Both
// types are [[nodiscard]]: a result nobody looks at is a compile error in the test build.
// Plain C++ with no OS headers, so every layer may use it.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace plat {

class [[nodiscard]] Status {
  public:
    Status() = default;  // success

    // A failure: `what` names the failing thing ("/bbs/CONFIG.RA (opened for reading)"),
    // `reason` says why in the host's words (the system's strerror text, or what was
    // refused and why). `code` is the number that names the failure where there is one:
    // the system's error number, or the DOS I/O result of an operation that answers as DOS
    // did. `path` is the host path the failure concerns, when there is one.
    static Status Failure(std::string what, std::string reason = {}, int code = 0,
                          std::string path = {}) {
        Status s;
        s.failed_ = true;
        s.what_ = std::move(what);
        s.reason_ = std::move(reason);
        s.code_ = code;
        s.path_ = std::move(path);
        return s;
    }

    bool Ok() const { return !failed_; }
    const std::string& What() const { return what_; }
    const std::string& Reason() const { return reason_; }
    int Code() const { return code_; }
    const std::string& Path() const { return path_; }
    // "what: reason" (or what alone), UTF-8; empty on success.
    std::string Text() const { return reason_.empty() ? what_ : what_ + ": " + reason_; }

  private:
    bool failed_ = false;
    std::string what_;
    std::string reason_;
    int code_ = 0;
    std::string path_;
};

// A value, or the failure that kept it from being made.
template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : value_(std::move(value)) {}           // NOLINT: a value converts implicitly
    Result(Status failure) : status_(std::move(failure)) {  // NOLINT: as does a failure
        assert(!status_.Ok());
    }

    bool Ok() const { return value_.has_value(); }
    // The failure; success when there is a value.
    const Status& Problem() const { return status_; }

    T& Value() {
        assert(value_.has_value());
        return *value_;
    }
    const T& Value() const {
        assert(value_.has_value());
        return *value_;
    }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }
    T& operator*() { return Value(); }
    const T& operator*() const { return Value(); }

  private:
    std::optional<T> value_;
    Status status_;
};

}  // namespace plat
