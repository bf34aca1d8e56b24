// SPDX-License-Identifier: Apache-2.0
#pragma once
// Rewrites a capture the writer produced (little-endian pcap, usbmon link type 220) in the
// other shapes a usbmon capture comes in: the other byte order, nanosecond pcap, the 48-byte
// header of link type 189, pcapng. Built by hand from the file layouts, not with the reader.

#include <cstdint>
#include <vector>

namespace tavelin::testing {

using CaptureBytes = std::vector<std::uint8_t>;

enum class Endian { Little, Big };

inline constexpr std::uint32_t kLinkTypeEthernet = 1;

// The records of a capture the writer produced, each its 64-byte usbmon header and data.
[[nodiscard]] std::vector<CaptureBytes> UsbmonRecords(const CaptureBytes& pcap);

// A record as another machine would have captured it: the header's numbers in `endian`,
// the header cut to 48 bytes for link type 189.
[[nodiscard]] CaptureBytes Reshape(const CaptureBytes& record, Endian endian,
                                   std::uint32_t linkType);

// A classic pcap file of records already reshaped for it.
[[nodiscard]] CaptureBytes ClassicPcap(const std::vector<CaptureBytes>& records, Endian endian,
                                       bool nanoseconds, std::uint32_t linkType);

// A pcapng file, block by block; it starts with a section header.
class PcapngBuilder {
  public:
    explicit PcapngBuilder(Endian endian) { Section(endian); }

    PcapngBuilder& Section(Endian endian);
    PcapngBuilder& Interface(std::uint32_t linkType, std::uint32_t snapLength = 0);
    PcapngBuilder& Enhanced(std::uint32_t interface, const CaptureBytes& data);
    PcapngBuilder& Simple(const CaptureBytes& data);
    // Any other block, such as name resolution or interface statistics.
    PcapngBuilder& Other(std::uint32_t type, const CaptureBytes& body);

    [[nodiscard]] const CaptureBytes& Bytes() const { return m_bytes; }

  private:
    void Block(std::uint32_t type, const CaptureBytes& body);

    Endian m_endian = Endian::Little;
    CaptureBytes m_bytes;
};

// The writer's capture as pcap or pcapng of one usbmon interface of `linkType`.
[[nodiscard]] CaptureBytes AsClassicPcap(const CaptureBytes& pcap, Endian endian, bool nanoseconds,
                                         std::uint32_t linkType);
[[nodiscard]] CaptureBytes AsPcapng(const CaptureBytes& pcap, Endian endian,
                                    std::uint32_t linkType);

}  // namespace tavelin::testing
