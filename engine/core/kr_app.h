// krApp: the engine's application record. In this program the host view provides the window, so
// the engine never creates one of its own: what is used is the client size (`width`, `height`,
// the engine's global screen size, written by the host view on every size change and read by the
// 2D set-up, the graph view and the widget system) and the colour depth (`bpp`, read by the
// OpenGL device for its pixel format). `window` stays none.
//
// krCursor is its base: the mouse pointer shape. The pointer handle is the platform's; with no
// engine window there is no pointer of the engine's own, and Release only forgets the handles.
//
// krCPU: processor information, gathered on first use (GetCPU).
#pragma once

#include <cstdint>

using krPointerHandle = void*;

class krCursor {
public:
  static constexpr uint8_t kSharedPointer = 0x01; // handle is a system pointer: never destroyed

  uint8_t cursorFlags = 0;
  krPointerHandle previous = nullptr; // the pointer that was active before the last load
  krPointerHandle handle = nullptr;   // the loaded pointer, or none

  krCursor() = default;
  krCursor(const krCursor&) = delete;
  krCursor& operator=(const krCursor&) = delete;
  virtual ~krCursor() { Release(); }

  // Forgets previous and handle.
  virtual void Release();
};

class krApp : public krCursor {
public:
  // appFlags.
  static constexpr uint8_t kFullScreen = 0x01;
  static constexpr uint8_t kTopmost = 0x02;
  static constexpr uint8_t kResizable = 0x04;
  static constexpr uint8_t kQuit = 0x08;
  static constexpr uint8_t kCustomPointer = 0x10;
  static constexpr uint8_t kCustomStyle = 0x20;
  static constexpr uint8_t kInSizeMove = 0x40;

  void* window = nullptr; // none: the host view provides the window
  void* drawingContext = nullptr;
  krPointerHandle classCursor = nullptr;
  void* instance = nullptr;
  int32_t width = 800, height = 600; // the engine's global screen size
  uint8_t bpp = 32;                  // colour depth in bits
  const char* title = nullptr;       // not owned
  const char* className = nullptr;   // not owned
  uint32_t customStyle = 0, extendedStyle = 0;
  uint8_t appFlags = 0;

  ~krApp() override { Shutdown(); }

  // Stores the values only (className unchanged).
  virtual void SetParams(const char* newTitle, int32_t newWidth, int32_t newHeight, uint8_t newBpp,
                         bool fullScreen);
  // Forgets the handles and leaves full screen; the engine's own window is never created here.
  virtual void Shutdown();
  // A non-zero style sets kCustomStyle and customStyle; zero clears both.
  virtual void SetCustomStyle(uint32_t style);
  // Pointer set on every mouse move instead of the window class's pointer.
  virtual void UseCustomCursor();
};

struct krCPU {
  // cpuFlags.
  static constexpr uint8_t kMMX = 0x01;
  static constexpr uint8_t kExtended = 0x02; // 3DNow! (extended query, bit 31)
  static constexpr uint8_t kSSE = 0x04;
  static constexpr uint8_t kSSE2 = 0x08;
  static constexpr uint8_t kIdentify = 0x10; // the identification instruction is available
  static constexpr uint8_t kTimeStamp = 0x20;

  int32_t processors = 0; // processors online
  int32_t pageSize = 0;   // bytes
  char vendor[13] = {};   // 12 characters and a terminating zero
  uint32_t features = 0;  // feature word of query 1
  uint8_t cpuFlags = 0;
  uint8_t simdLevel = 0; // 2 with the extended bit, else 1 with SSE, else 0
  int32_t clockMHz = -1; // time-stamp counter rate; -1 without a counter

  // Gathers everything; the clock measurement waits about 100 ms.
  void Detect();
};

// Processor information, detected on the first call.
const krCPU& GetCPU();
