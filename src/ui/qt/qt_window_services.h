#pragma once

#include "ui/qt/link_opener.h"
#include "ui/window_services.h"

class QWidget;

namespace tavelin::ui::qt {

// The boxes and dialogs as Qt dialogs, each modal to the owner window.
class QtWindowServices final : public WindowServices {
  public:
    explicit QtWindowServices(QWidget* owner = nullptr, LinkOpener opener = DesktopLinkOpener());

    void SetOwner(QWidget* owner) { m_owner = owner; }

    int XMessageBox(std::string_view text, std::string_view caption, std::uint32_t style,
                    const XMsgBoxParams& params) override;
    std::optional<std::filesystem::path> ShowFileOpenDialog(
        const FileOpenRequest& request) override;
    void ShowHelpDialog(std::string_view leadIn) override;
    void ShowAboutBox() override;

  private:
    QWidget* m_owner;
    LinkOpener m_opener;
};

}  // namespace tavelin::ui::qt
