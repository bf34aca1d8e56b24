#include "configfs_gadget.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "gadget_ids.h"

namespace tavelin::e2e {
namespace fs = std::filesystem;
namespace {

constexpr const char* kGadgetName = "tavelin";
constexpr const char* kConfig = "configs/c.1";
constexpr const char* kEnglish = "0x409";

const char* InstanceName(sim::ControllerMode mode) {
    return mode == sim::ControllerMode::Application ? "app" : "bl";
}

std::string Hex4(std::uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", v);
    return text;
}

// configfs attributes take one write of the whole value.
bool WriteAttr(const fs::path& file, std::string_view value, std::string& error) {
    std::ofstream out(file);
    out << value;
    out.flush();
    if (!out) {
        error = "cannot write '" + std::string(value) + "' to " + file.string() + ": " +
                std::strerror(errno);
        return false;
    }
    return true;
}

bool MakeDirs(const fs::path& dir, std::string& error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) error = "cannot create " + dir.string() + ": " + ec.message();
    return !ec;
}

bool Symlink(const fs::path& target, const fs::path& link, std::string& error) {
    std::error_code ec;
    fs::create_directory_symlink(target, link, ec);
    if (ec) error = "cannot link " + link.string() + ": " + ec.message();
    return !ec;
}

std::string FirstUdc() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/sys/class/udc", ec)) {
        return entry.path().filename().string();
    }
    return {};
}

}  // namespace

ConfigfsGadget::ConfigfsGadget(fs::path configfsRoot, fs::path ffsRoot)
    : m_gadget(configfsRoot / "usb_gadget" / kGadgetName), m_ffsRoot(std::move(ffsRoot)) {}

ConfigfsGadget::~ConfigfsGadget() {
    Teardown();
}

bool ConfigfsGadget::Create(std::string& error) {
    const fs::path strings = m_gadget / "strings" / kEnglish;
    const fs::path config = m_gadget / kConfig;
    if (!MakeDirs(strings, error) || !MakeDirs(config / "strings" / kEnglish, error)) {
        return false;
    }
    m_created = true;
    bool ok = WriteAttr(m_gadget / "idVendor", Hex4(kVendorId), error) &&
              WriteAttr(m_gadget / "bcdUSB", "0x0200", error) &&
              WriteAttr(strings / "manufacturer", kManufacturer, error) &&
              WriteAttr(strings / "serialnumber", kSerialNumber, error) &&
              WriteAttr(config / "MaxPower", "100", error) &&
              WriteAttr(config / "strings" / kEnglish / "configuration", "9R31", error);
    // The OS string descriptor (index 0xEE) and the feature requests are answered by the
    // composite layer from this switch and the function's OS descriptors.
    ok = ok && WriteAttr(m_gadget / "os_desc" / "use", "1", error) &&
         WriteAttr(m_gadget / "os_desc" / "b_vendor_code", Hex4(kMsVendorCode), error) &&
         WriteAttr(m_gadget / "os_desc" / "qw_sign", "MSFT100", error) &&
         Symlink(config, m_gadget / "os_desc" / "c.1", error);
    for (auto mode : {sim::ControllerMode::Application, sim::ControllerMode::Bootloader}) {
        if (!ok) break;
        const fs::path mountPoint = m_ffsRoot / InstanceName(mode);
        ok = MakeDirs(m_gadget / "functions" / (std::string("ffs.") + InstanceName(mode)), error) &&
             MakeDirs(mountPoint, error);
        if (ok && ::mount(InstanceName(mode), mountPoint.c_str(), "functionfs", 0, nullptr) != 0) {
            error =
                "cannot mount functionfs at " + mountPoint.string() + ": " + std::strerror(errno);
            ok = false;
        }
    }
    return ok;
}

fs::path ConfigfsGadget::Ep0(sim::ControllerMode mode) const {
    return m_ffsRoot / InstanceName(mode) / "ep0";
}

bool ConfigfsGadget::LinkMode(sim::ControllerMode mode, std::string& error) {
    const fs::path config = m_gadget / kConfig;
    if (m_linked) {
        std::error_code ec;
        fs::remove(config / (std::string("ffs.") + InstanceName(m_linkedMode)), ec);
        if (ec) {
            error = "cannot unlink the old function: " + ec.message();
            return false;
        }
        m_linked = false;
    }
    const std::string function = std::string("ffs.") + InstanceName(mode);
    if (!WriteAttr(m_gadget / "idProduct", Hex4(ProductId(mode)), error) ||
        !WriteAttr(m_gadget / "strings" / kEnglish / "product", ProductName(mode), error) ||
        !Symlink(m_gadget / "functions" / function, config / function, error)) {
        return false;
    }
    m_linked = true;
    m_linkedMode = mode;
    return true;
}

bool ConfigfsGadget::Bind(sim::ControllerMode mode, std::string& error) {
    if (m_bound && !Unbind(error)) return false;
    if (!LinkMode(mode, error)) return false;
    const std::string udc = FirstUdc();
    if (udc.empty()) {
        error = "no USB device controller in /sys/class/udc";
        return false;
    }
    if (!WriteAttr(m_gadget / "UDC", udc, error)) return false;
    m_bound = true;
    return true;
}

bool ConfigfsGadget::Unbind(std::string& error) {
    if (!m_bound) return true;
    if (!WriteAttr(m_gadget / "UDC", "\n", error)) return false;
    m_bound = false;
    return true;
}

void ConfigfsGadget::Teardown() {
    if (!m_created) return;
    std::string ignored;
    (void)Unbind(ignored);
    std::error_code ec;
    if (m_linked)
        fs::remove(m_gadget / kConfig / (std::string("ffs.") + InstanceName(m_linkedMode)), ec);
    fs::remove(m_gadget / "os_desc" / "c.1", ec);
    for (auto mode : {sim::ControllerMode::Application, sim::ControllerMode::Bootloader}) {
        ::umount((m_ffsRoot / InstanceName(mode)).c_str());
        fs::remove(m_gadget / "functions" / (std::string("ffs.") + InstanceName(mode)), ec);
    }
    fs::remove(m_gadget / kConfig / "strings" / kEnglish, ec);
    fs::remove(m_gadget / kConfig, ec);
    fs::remove(m_gadget / "strings" / kEnglish, ec);
    fs::remove(m_gadget, ec);
}

}  // namespace tavelin::e2e
