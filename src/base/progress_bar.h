// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace tavelin {

// The progress bar the flash passes advance (the dialog's, or the CLI's on a terminal).
class ProgressBar {
  public:
    virtual ~ProgressBar() = default;
    virtual void SetRange(int minimum, int maximum) = 0;
    virtual void SetStep(int step) = 0;
    virtual void StepIt() = 0;
    virtual void SetPos(int position) = 0;
};

// For callers that show no progress.
class NullProgressBar final : public ProgressBar {
  public:
    void SetRange(int, int) override {}
    void SetStep(int) override {}
    void StepIt() override {}
    void SetPos(int) override {}
};

}  // namespace tavelin
