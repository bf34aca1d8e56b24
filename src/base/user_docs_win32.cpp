// SPDX-License-Identifier: Apache-2.0
#include "base/user_docs.h"

namespace tavelin {

const UserDocs& ThisSystemDocs() {
    return kWindowsDocs;
}

}  // namespace tavelin
