// SPDX-License-Identifier: Apache-2.0
// libFuzzer entry over the image reader and the selection check: the image file is the
// user's, and its identity block decides what is flashed.
//
// Input: byte 0 chooses the device kind (bit 0: bootloader) and the answer to the
// confirmation (bit 1); bytes 1..5 are the device's identity block; the rest is the image.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "app/image_check.h"
#include "isp/firmware_image.h"
#include "isp/isp_protocol.h"

namespace {

using namespace tavelin;

constexpr std::size_t kHeaderSize = 1 + IdentityBlock::kSize;

void Check(DeviceKind kind, const IdentityBlock& device, std::span<const std::uint8_t> image,
           bool confirmed) {
    const ImageCheck check = CheckImage(kind, device, image);
    const ImageCheck resolved = ResolveConfirmation(check, confirmed);
    // Only an accepted verdict may hand an image to the update run.
    if (resolved.Accepted().has_value() != (resolved.verdict == ImageCheck::Verdict::Accepted))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderSize) return 0;
    const DeviceKind kind = (data[0] & 1) != 0 ? DeviceKind::Bootloader : DeviceKind::Application;
    const bool confirmed = (data[0] & 2) != 0;
    IdentityBlock device;
    std::copy_n(data + 1, IdentityBlock::kSize, device.bytes.begin());

    std::istringstream file(
        std::string(reinterpret_cast<const char*>(data) + kHeaderSize, size - kHeaderSize));
    const FileBytes read = ReadWholeStream(file);
    if (!read.Ok()) return 0;
    Check(kind, device, read.bytes, confirmed);

    // The same bytes placed at the identity block's offset, so that short inputs reach the
    // rules about marker, product and version.
    std::vector<std::uint8_t> image(static_cast<std::size_t>(isp::kImageIdentityOffset), 0xFF);
    image.insert(image.end(), read.bytes.begin(), read.bytes.end());
    Check(kind, device, image, confirmed);
    return 0;
}
