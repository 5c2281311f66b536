// COrbinApp: the application object. It makes the main frame, runs the main loop until the frame
// is closed (or the process is asked to end by SIGTERM or SIGINT, which closes it the same way),
// and shows the about box.
#pragma once

#include "app/main_frame.h"
#include "platform/gtk_dialogs.h"

#include <memory>

class COrbinApp {
public:
  // The maker's web address, shown and linked in the about box.
  static constexpr const char* kMakerAddress = "https://orbin-graph.org/";

  std::unique_ptr<CMainFrame> mainFrame;
  // The about box and its link while it is open (for self-tests).
  gtkui::Dialog* aboutBox = nullptr;
  class CKRButton* aboutLink = nullptr;

  // Creates and shows the main frame. GTK must be initialised. False when it cannot be made.
  bool InitInstance();
  // The main loop, until the frame is closed.
  void Run();
  // Destroys the frame: its views release the graph and the device.
  void ExitInstance();

  // The about box, modally.
  void OnAppAbout();
};
