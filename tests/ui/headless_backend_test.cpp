// SPDX-License-Identifier: Apache-2.0
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/headless/headless_button.h"
#include "ui/headless/headless_combo_box.h"
#include "ui/headless/headless_edit_box.h"
#include "ui/headless/headless_message_pump.h"
#include "ui/headless/headless_window_services.h"

namespace tavelin::ui::headless {
namespace {

using ::testing::ElementsAre;

TEST(HeadlessControls, UserInputReachesHandlersOnlyWhileEnabled) {
    CallLog log;
    HeadlessButton button("btn", &log);
    HeadlessComboBox combo("combo", &log);
    int clicks = 0;
    int selChanges = 0;
    button.SetOnClick([&] { ++clicks; });
    combo.SetOnSelChange([&] { ++selChanges; });
    combo.AddString("a");
    combo.AddString("b");

    EXPECT_TRUE(button.Click());
    combo.SetCurSel(1);  // by program: no notification
    EXPECT_TRUE(combo.UserSelect(0));
    button.EnableWindow(false);
    combo.EnableWindow(false);
    EXPECT_FALSE(button.Click());
    EXPECT_FALSE(combo.UserSelect(1));

    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(selChanges, 1);
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_THAT(log.Entries(),
                ElementsAre("combo.AddString(\"a\")", "combo.AddString(\"b\")",
                            "combo.SetCurSel(1)", "btn.EnableWindow(0)", "combo.EnableWindow(0)"));
}

TEST(HeadlessControls, ComboAnswersLikeAnUnsortedListWithNoSelectionAsMinusOne) {
    HeadlessComboBox combo("combo");
    EXPECT_EQ(combo.AddString("zeta"), 0);
    EXPECT_EQ(combo.AddString("alpha"), 1);
    combo.SetItemData(1, 7);

    EXPECT_THAT(combo.Texts(), ElementsAre("zeta", "alpha"));
    EXPECT_EQ(combo.GetItemData(1), 7u);
    EXPECT_EQ(combo.GetItemData(2), HeadlessComboBox::kNoItemData);
    EXPECT_EQ(combo.GetLBText(5), "");
    EXPECT_EQ(combo.GetCurSel(), -1);
    combo.SetCurSel(1);
    combo.ResetContent();
    EXPECT_EQ(combo.GetCurSel(), -1);
    EXPECT_EQ(combo.GetCount(), 0);
}

TEST(HeadlessControls, EditSelectionPastTheTextPutsTheCaretAtItsEnd) {
    HeadlessEditBox edit("edit");
    edit.SetWindowText("/tmp/fw.bin");
    edit.SetSel(0, -1);
    EXPECT_EQ(edit.SelStart(), 0);
    EXPECT_EQ(edit.SelEnd(), 11);
    edit.SetSel(0xFFFF, 0xFFFF);
    edit.ScrollCaret();
    EXPECT_EQ(edit.SelStart(), 11);
    EXPECT_EQ(edit.CaretShownAt(), 11);
}

TEST(HeadlessWindowServices, AnswersFromTheScriptInOrderThenWithDefaults) {
    HeadlessWindowServices windows;
    windows.QueueBoxAnswer(24);
    windows.QueueFileAnswer(std::filesystem::path("/x/a.bin"));
    XMsgBoxParams params;
    params.customButtons = "Cancel\nCONFIRM";

    EXPECT_EQ(windows.XMessageBox("text", "ATTENTION", 0x20000130, params), 24);
    EXPECT_EQ(windows.XMessageBox("more", "Warning", 0x30, {}), kIdOk);
    EXPECT_EQ(windows.ShowFileOpenDialog({"Pick", {}, {}}), std::filesystem::path("/x/a.bin"));
    EXPECT_EQ(windows.ShowFileOpenDialog({"Again", {}, {}}), std::nullopt);
    windows.ShowHelpDialog("If the update failure,");

    ASSERT_EQ(windows.Boxes().size(), 2u);
    EXPECT_EQ(windows.Boxes()[0].caption, "ATTENTION");
    EXPECT_EQ(windows.Boxes()[0].style, 0x20000130u);
    EXPECT_EQ(windows.Boxes()[0].params.customButtons, "Cancel\nCONFIRM");
    EXPECT_EQ(windows.Boxes()[1].answer, kIdOk);
    EXPECT_EQ(windows.FileRequests()[1].title, "Again");
    EXPECT_THAT(windows.HelpLeadIns(), ElementsAre("If the update failure,"));
    EXPECT_TRUE(windows.ScriptUsedUp());
}

TEST(HeadlessMessagePump, HandlesOnePendingMessagePerPump) {
    HeadlessMessagePump pump;
    std::vector<int> handled;
    pump.Post([&] { handled.push_back(1); });
    pump.Post([&] { handled.push_back(2); });

    pump.PumpOne();
    EXPECT_THAT(handled, ElementsAre(1));
    pump.PumpOne();
    pump.PumpOne();
    EXPECT_THAT(handled, ElementsAre(1, 2));
    EXPECT_EQ(pump.PumpCount(), 3);
}

}  // namespace
}  // namespace tavelin::ui::headless
