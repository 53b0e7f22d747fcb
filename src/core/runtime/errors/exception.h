// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <string>
#include <utility>

// The program's errors: each carries the one message text the error box shows.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A text that does not read as a number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
