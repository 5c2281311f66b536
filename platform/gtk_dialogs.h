// Dialogs of the program's window: a modal dialog laid out in dialog units, the file chooser and
// message boxes. Each runs its own main loop until the user answers; the windows behind keep
// drawing. User-interface thread only.
#pragma once

#include "platform/gtk_app.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gtkui {

// Dialog units: a quarter of the interface font's average character width across, an eighth of
// its height down, so that a dialog designed in them keeps its proportions with any font.
struct DialogUnits {
  double x = 1.5, y = 1.625; // pixels per unit
};

// Button ids of a dialog's answers.
constexpr int32_t kIdOk = 1;
constexpr int32_t kIdCancel = 2;

class Dialog {
public:
  Dialog() = default;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;
  ~Dialog();

  // A dialog `width` x `height` dialog units over `parent` (none: a window of its own).
  bool Create(gtkapp::TopWindow* parent, const std::string& title, int32_t width, int32_t height);
  void Destroy();
  bool IsCreated() const { return window != nullptr; }

  // Pictures, texts and push buttons at positions in dialog units. A picture is an encoded file
  // (PNG, say) drawn at `sizePixels` square; false when it cannot be decoded.
  bool AddPicture(const uint8_t* bytes, size_t size, int32_t x, int32_t y, int32_t sizePixels);
  void AddText(const std::string& utf8, int32_t x, int32_t y);
  // A push button that ends the dialog with `id`. The default one answers Enter.
  void AddButton(const std::string& text, int32_t id, bool isDefault, int32_t x, int32_t y,
                 int32_t width, int32_t height);

  // Shows the dialog and waits until a button is pressed (its id) or it is closed (kIdCancel).
  int32_t RunModal();
  // Ends RunModal with `id` (for self-tests and handlers).
  void EndDialog(int32_t id);
  // Called once the dialog is on the screen, inside RunModal.
  std::function<void()> onShown;

  DialogUnits Units() const { return units; }
  // The dialog's layout (GtkFixed), for the platform layer's own children.
  void* Layout() const { return layout; }
  void* Widget() const { return window; }

private:
  void* window = nullptr;
  void* layout = nullptr;
  DialogUnits units;
};

// A file chooser for one file. `save` asks for a file to write (confirming a replacement), else
// one to read. `pattern` ("*.txt") is its one filter. True with the chosen path; false when the
// user cancels.
bool ChooseFile(gtkapp::TopWindow* parent, bool save, const std::string& title,
                const std::string& pattern, std::string* path);
// The same with several filters, the first one chosen at first.
bool ChooseFile(gtkapp::TopWindow* parent, bool save, const std::string& title,
                const std::vector<std::string>& patterns, std::string* path);

enum class MessageKind { Info, Error };
// A message box with an OK button.
void ShowMessage(gtkapp::TopWindow* parent, MessageKind kind, const std::string& primary,
                 const std::string& secondary);
// A question with Yes and No; true for Yes.
bool AskYesNo(gtkapp::TopWindow* parent, const std::string& question);

} // namespace gtkui
