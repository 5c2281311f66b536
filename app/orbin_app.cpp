/*
 * Takes the window through three steps in order: InitInstance builds and wires the frame, Run
 * blocks in the GTK loop, ExitInstance tears the frame down.
 */
#include "app/orbin_app.h"

#include "app/kr_button.h"
#include "platform/gtk_dialogs.h"
#include "platform/resources.h"

bool COrbinApp::InitInstance() {
  mainFrame = std::make_unique<CMainFrame>();
  if (!mainFrame->Create()) {
    mainFrame.reset();
    return false;
  }
  mainFrame->onAbout = [this] { OnAppAbout(); };
  // Closing only ends the loop; the frame object lives on until ExitInstance, so the caller can
  // still dump its panes.
  mainFrame->onClose = [] { gtkapp::Quit(); };
  mainFrame->ShowFrame();
  return true;
}

void COrbinApp::Run() {
  gtkapp::Run();
}

void COrbinApp::ExitInstance() {
  if (mainFrame) mainFrame->Destroy();
  mainFrame.reset();
}

void COrbinApp::OnAppAbout() {
  // Dialog 100, in dialog units.
  gtkui::Dialog dialog;
  if (!dialog.Create(mainFrame ? &mainFrame->Top() : nullptr, "About Orbin", 235, 100)) return;
  const uint8_t* icon = nullptr;
  size_t iconSize = 0;
  if (FindResource(kResourceIcon, orbin_id::kMainFrameResource, &icon, &iconSize))
    dialog.AddPicture(icon, iconSize, 156, 6, 32);
  dialog.AddText("Orbin Version 1.0", 12, 6);
  dialog.AddButton("OK", gtkui::kIdOk, true, 178, 77, 50, 16);
  CKRButton link;
  link.CreateLink(kMakerAddress, 20, 120, dialog, kMakerAddress);
  // Both point at locals and are read while RunModal blocks here, so they must be cleared before
  // this function returns.
  aboutBox = &dialog;
  aboutLink = &link;
  dialog.RunModal();
  aboutBox = nullptr;
  aboutLink = nullptr;
}
