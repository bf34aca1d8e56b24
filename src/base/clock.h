// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>

namespace tavelin {

// Time as the core sees it. Injected everywhere a wait or a time-out happens, so tests run
// on virtual time: a 7-second wait costs nothing and a 2000 ms poll ends by the clock.
class Clock {
  public:
    virtual ~Clock() = default;

    // Microseconds since an arbitrary start; never goes backwards.
    [[nodiscard]] virtual std::uint64_t NowUs() = 0;
    virtual void SleepUs(std::uint64_t us) = 0;

    // The millisecond tick count the protocol code measures time-outs with (wraps at 2^32).
    [[nodiscard]] std::uint32_t TickCountMs() { return static_cast<std::uint32_t>(NowUs() / 1000); }
    void SleepMs(std::uint32_t ms) { SleepUs(std::uint64_t{ms} * 1000); }
};

class RealClock final : public Clock {
  public:
    [[nodiscard]] std::uint64_t NowUs() override;
    void SleepUs(std::uint64_t us) override;
};

// Time moves only when someone sleeps or advances it. Each reading also moves it on by
// kReadCostUs, so a loop that polls the clock without sleeping still reaches its time-out.
class VirtualClock final : public Clock {
  public:
    static constexpr std::uint64_t kReadCostUs = 1;

    [[nodiscard]] std::uint64_t NowUs() override;
    void SleepUs(std::uint64_t us) override { m_nowUs += us; }
    void AdvanceUs(std::uint64_t us) { m_nowUs += us; }
    [[nodiscard]] std::uint64_t PeekUs() const { return m_nowUs; }

  private:
    std::uint64_t m_nowUs = 0;
};

}  // namespace tavelin
