#pragma once
// An error that ends the operation in progress; its text is shown to the user
// in the application's error box.

#include <stdexcept>
#include <string>

namespace kestrix {

class AppError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace kestrix
