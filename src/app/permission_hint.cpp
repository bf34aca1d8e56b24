#include "app/permission_hint.h"

namespace tavelin {

std::string PermissionHintText(std::size_t deniedCount) {
    if (deniedCount == 0) return "";
    return std::to_string(deniedCount) +
           " USB device(s) could not be opened for lack of permission: install the udev rule "
           "(see `tavelin-cli udev-rule`) and plug the controllers in again.";
}

}  // namespace tavelin
