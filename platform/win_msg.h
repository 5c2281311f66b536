// The window-message vocabulary shared by the platform layer and the engine: message numbers,
// virtual-key codes, mouse-key flags and the packing of the two message parameters. The numbers are
// those of Win32, which the engine and the widget system were written against; the platform layer
// produces them from the window system's events (gdk_translate.h).
#pragma once

#include <cstdint>

namespace win {

using WParam = uintptr_t;
using LParam = intptr_t;

// Message numbers.
constexpr uint32_t kCreate = 0x0001;
constexpr uint32_t kDestroy = 0x0002;
constexpr uint32_t kMove = 0x0003;
constexpr uint32_t kSize = 0x0005;
constexpr uint32_t kActivate = 0x0006;
constexpr uint32_t kSetFocus = 0x0007;
constexpr uint32_t kKillFocus = 0x0008;
constexpr uint32_t kClose = 0x0010;
constexpr uint32_t kQuit = 0x0012;
constexpr uint32_t kShowWindow = 0x0018;
constexpr uint32_t kWindowPosChanged = 0x0047;
constexpr uint32_t kCopyData = 0x004A;
constexpr uint32_t kKeyDown = 0x0100;
constexpr uint32_t kKeyUp = 0x0101;
constexpr uint32_t kChar = 0x0102;
constexpr uint32_t kSysKeyDown = 0x0104;
constexpr uint32_t kSysKeyUp = 0x0105;
constexpr uint32_t kSysChar = 0x0106;
constexpr uint32_t kSysCommand = 0x0112;
constexpr uint32_t kTimer = 0x0113;
constexpr uint32_t kMouseMove = 0x0200;
constexpr uint32_t kLButtonDown = 0x0201;
constexpr uint32_t kLButtonUp = 0x0202;
constexpr uint32_t kLButtonDblClk = 0x0203;
constexpr uint32_t kRButtonDown = 0x0204;
constexpr uint32_t kRButtonUp = 0x0205;
constexpr uint32_t kRButtonDblClk = 0x0206;
constexpr uint32_t kMButtonDown = 0x0207;
constexpr uint32_t kMButtonUp = 0x0208;
constexpr uint32_t kMButtonDblClk = 0x0209;
constexpr uint32_t kMouseWheel = 0x020A;
constexpr uint32_t kMouseHWheel = 0x020E;
constexpr uint32_t kSizing = 0x0214;
constexpr uint32_t kEnterSizeMove = 0x0231;
constexpr uint32_t kExitSizeMove = 0x0232;
constexpr uint32_t kDropFiles = 0x0233;
// The platform layer's own notifications, in Win32's application range (from 0x8000).
constexpr uint32_t kNativeWindowLost = 0x8001; // the native window is about to go (wParam its id)
constexpr uint32_t kNativeWindowChanged = 0x8002; // a new native window replaced it (wParam its id)

// wParam of a size message.
constexpr WParam kSizeRestored = 0;
constexpr WParam kSizeMinimized = 1;
constexpr WParam kSizeMaximized = 2;

// Mouse-key flags in the wParam of mouse messages.
constexpr uint32_t kMkLButton = 0x0001;
constexpr uint32_t kMkRButton = 0x0002;
constexpr uint32_t kMkShift = 0x0004;
constexpr uint32_t kMkControl = 0x0008;
constexpr uint32_t kMkMButton = 0x0010;

// One notch of a mouse wheel.
constexpr int32_t kWheelDelta = 120;

// Virtual-key codes.
constexpr uint8_t kVkBack = 0x08;
constexpr uint8_t kVkTab = 0x09;
constexpr uint8_t kVkClear = 0x0C;
constexpr uint8_t kVkReturn = 0x0D;
constexpr uint8_t kVkShift = 0x10;
constexpr uint8_t kVkControl = 0x11;
constexpr uint8_t kVkMenu = 0x12; // Alt
constexpr uint8_t kVkPause = 0x13;
constexpr uint8_t kVkCapital = 0x14;
constexpr uint8_t kVkEscape = 0x1B;
constexpr uint8_t kVkSpace = 0x20;
constexpr uint8_t kVkPrior = 0x21; // Page Up
constexpr uint8_t kVkNext = 0x22;  // Page Down
constexpr uint8_t kVkEnd = 0x23;
constexpr uint8_t kVkHome = 0x24;
constexpr uint8_t kVkLeft = 0x25;
constexpr uint8_t kVkUp = 0x26;
constexpr uint8_t kVkRight = 0x27;
constexpr uint8_t kVkDown = 0x28;
constexpr uint8_t kVkSnapshot = 0x2C;
constexpr uint8_t kVkInsert = 0x2D;
constexpr uint8_t kVkDelete = 0x2E;
// '0'..'9' and 'A'..'Z' are their ASCII codes.
constexpr uint8_t kVkLWin = 0x5B;
constexpr uint8_t kVkRWin = 0x5C;
constexpr uint8_t kVkApps = 0x5D;
constexpr uint8_t kVkNumpad0 = 0x60; // .. 0x69 for 9
constexpr uint8_t kVkMultiply = 0x6A;
constexpr uint8_t kVkAdd = 0x6B;
constexpr uint8_t kVkSeparator = 0x6C;
constexpr uint8_t kVkSubtract = 0x6D;
constexpr uint8_t kVkDecimal = 0x6E;
constexpr uint8_t kVkDivide = 0x6F;
constexpr uint8_t kVkF1 = 0x70; // .. 0x87 for F24
constexpr uint8_t kVkF10 = 0x79;
constexpr uint8_t kVkNumLock = 0x90;
constexpr uint8_t kVkScroll = 0x91;
constexpr uint8_t kVkOem1 = 0xBA;      // ;:
constexpr uint8_t kVkOemPlus = 0xBB;   // =+
constexpr uint8_t kVkOemComma = 0xBC;  // ,<
constexpr uint8_t kVkOemMinus = 0xBD;  // -_
constexpr uint8_t kVkOemPeriod = 0xBE; // .>
constexpr uint8_t kVkOem2 = 0xBF;      // /?
constexpr uint8_t kVkOem3 = 0xC0;      // `~
constexpr uint8_t kVkOem4 = 0xDB;      // [{
constexpr uint8_t kVkOem5 = 0xDC;      // \|
constexpr uint8_t kVkOem6 = 0xDD;      // ]}
constexpr uint8_t kVkOem7 = 0xDE;      // '"

// lParam of mouse and size messages: x (or width) in the low 16 bits, y (or height) in the high
// 16 bits, each cut to 16 bits. A negative coordinate (a captured mouse left of or above the
// window) keeps its two's-complement bits, so SignedLow/SignedHigh give it back.
constexpr LParam MakeLParam(int32_t low, int32_t high) {
  return (LParam)(uint32_t)(((uint32_t)(uint16_t)low) | ((uint32_t)(uint16_t)high << 16));
}
constexpr WParam MakeWParam(int32_t low, int32_t high) {
  return (WParam)(uint32_t)(((uint32_t)(uint16_t)low) | ((uint32_t)(uint16_t)high << 16));
}
constexpr uint32_t Low(uintptr_t v) {
  return (uint32_t)(v & 0xFFFF);
}
constexpr uint32_t High(uintptr_t v) {
  return (uint32_t)((v >> 16) & 0xFFFF);
}
constexpr int32_t SignedLow(uintptr_t v) {
  return (int16_t)(uint16_t)(v & 0xFFFF);
}
constexpr int32_t SignedHigh(uintptr_t v) {
  return (int16_t)(uint16_t)((v >> 16) & 0xFFFF);
}

} // namespace win
