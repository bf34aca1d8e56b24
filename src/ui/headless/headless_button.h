// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <string>

#include "ui/controls.h"
#include "ui/headless/call_log.h"

namespace tavelin::ui::headless {

// A button that records every call. Click() stands for the user: it reaches the handler
// only while the button is enabled, as a real disabled button sends no notification.
class HeadlessButton final : public Button {
  public:
    explicit HeadlessButton(std::string name, CallLog* log = nullptr, bool enabled = true);

    void EnableWindow(bool enable) override;
    [[nodiscard]] bool IsWindowEnabled() const override { return m_enabled; }

    void SetOnClick(std::function<void()> handler) { m_onClick = std::move(handler); }
    // True when the click reached the handler.
    bool Click();

    [[nodiscard]] const std::string& Name() const { return m_name; }

  private:
    std::string m_name;
    CallLog* m_log;
    bool m_enabled;
    std::function<void()> m_onClick;
};

}  // namespace tavelin::ui::headless
