// SPDX-License-Identifier: Apache-2.0
#include "app/dialog/c_tavelin_app.h"

#include <gtest/gtest.h>

#include "dialog_rig.h"

namespace tavelin::dialog_test {
namespace {

// A host whose "window" is scripted: while it runs, the user scans and then closes it.
class ScriptedHost final : public DialogHost {
  public:
    explicit ScriptedHost(DialogRig& rig) : m_rig(rig) {}

    DialogControls Controls() override {
        return DialogControls{m_rig.log,           m_rig.btnScanDevice,  m_rig.comboDevice,
                              m_rig.btnBrowse,     m_rig.btnStartUpdate, m_rig.editBinPath,
                              m_rig.editFwVersion, m_rig.progress,       m_rig.comboBuiltinBin};
    }

    int DoModal(CTavelinDlg& dialog) override {
        title = dialog.WindowTitle();
        browseOffAtOpen = !m_rig.btnBrowse.IsWindowEnabled();
        dialog.OnScanDevice();
        closed = dialog.OnClose();
        return ui::kIdCancel;
    }

    std::string title;
    bool browseOffAtOpen = false;
    bool closed = false;

  private:
    DialogRig& m_rig;
};

TEST(CTavelinApp, OpensTheInitialisedDialogRunsItAndEnds) {
    // The rig's own dialog stays idle; the application builds a second one on its controls.
    DialogRig rig({AppDevice()});
    const std::size_t rowsBefore = rig.log.RowCount();
    ScriptedHost host(rig);
    CTavelinApp app;

    const bool keepRunning =
        app.InitInstance(host, DialogServices{rig.windows, rig.bus, rig.clock, rig.pump,
                                              Diagnostics{rig.debug, rig.trace}, &GetProductInfo});

    EXPECT_FALSE(keepRunning);
    EXPECT_EQ(host.title, "KORVAN - F/W Update tools 1.0.1.18");
    EXPECT_TRUE(host.browseOffAtOpen);
    EXPECT_TRUE(host.closed);
    EXPECT_EQ(rig.log.RowCount(), rowsBefore + 2);  // its title row and its scan row
    EXPECT_EQ(rig.comboDevice.GetLBText(0), "Tern V1.2");
}

}  // namespace
}  // namespace tavelin::dialog_test
