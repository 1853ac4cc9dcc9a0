#pragma once

#include <stdexcept>
#include <string>

// A failure after which the program ends: whoever catches it tells the user and quits with status 1.
// Its text is a finished, translated message in UTF-8. Engine and user interface throw the same type,
// so it lives in core.
class critical_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
