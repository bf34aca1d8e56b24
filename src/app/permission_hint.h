#pragma once

#include <cstddef>
#include <string>

namespace tavelin {

// What to tell the user when the USB backend had to skip devices it may not open: the
// controllers are there but invisible until the udev rule is installed. Empty for 0.
[[nodiscard]] std::string PermissionHintText(std::size_t deniedCount);

}  // namespace tavelin
