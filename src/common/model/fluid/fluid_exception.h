#pragma once

#include <stdexcept>
#include <string>

// The error of the fluid engines; the message is a finished user text.
class FluidException : public std::runtime_error {
public:
    explicit FluidException(const std::string& message) : std::runtime_error(message) {}
};
