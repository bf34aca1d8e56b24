// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QDialog>

namespace tavelin::ui::qt {

// The About box: the application icon, the fixed version line and OK.
class CAboutDlg final : public QDialog {
    Q_OBJECT

  public:
    static constexpr const char* kVersionText = "Tavelin, Version 1.0.1.11";

    explicit CAboutDlg(QWidget* owner = nullptr);
};

}  // namespace tavelin::ui::qt
