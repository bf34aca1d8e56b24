// SPDX-License-Identifier: Apache-2.0
#include "app/dialog/c_tavelin_app.h"

#include "app/dialog/c_tavelin_dlg.h"

namespace tavelin {

bool CTavelinApp::InitInstance(DialogHost& host, const DialogServices& services) {
    CTavelinDlg dialog(host.Controls(), services);
    (void)dialog.OnInitDialog();
    (void)host.DoModal(dialog);  // how the dialog ended changes nothing
    return false;
}

}  // namespace tavelin
