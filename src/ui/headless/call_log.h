// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

namespace tavelin::ui::headless {

// The calls made on a set of headless controls and services, in order, one text each:
// "<name>.<Operation>(<arguments>)", for example "btnBrowse.EnableWindow(0)".
class CallLog {
  public:
    void Add(std::string entry) { m_entries.push_back(std::move(entry)); }
    [[nodiscard]] const std::vector<std::string>& Entries() const { return m_entries; }
    void Clear() { m_entries.clear(); }

  private:
    std::vector<std::string> m_entries;
};

}  // namespace tavelin::ui::headless
