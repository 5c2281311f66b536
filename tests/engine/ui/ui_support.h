// Shared helpers of the widget-system tests: log capture, a fixture with a recording device as
// the current device and a fixed screen size, and .ui text readers.
#pragma once

#include "tests/support/log_capture.h"

#include "engine/core/kr_iface.h"
#include "engine/core/kr_reader.h"
#include "engine/render/kr_rdevice.h"
#include "engine/ui/kr_uimgr.h"
#include "engine/ui/kr_uiregister.h"
#include "tests/engine/render/support/recording_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>


// A plain window registered as "TestWin" (the plain window itself cannot be named in files).
void RegisterTestClasses();

// Reads .ui text (a copy, since the reader writes into what it reads) into the manager.
void LoadText(krUIMgr& mgr, const std::string& text, const char* name = "test.ui");
// Runs a window's Load over a block of .ui text.
void LoadWindowText(krUIWin& win, const std::string& text);
// What Save writes.
std::string SaveText(krUIMgr& mgr);
std::string SaveWindowText(krUIWin& win);

// Mouse message parameters.
win::LParam At(int x, int y);

class UITest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // The manager sends a message as the host window would.
  void Send(krUIMgr& mgr, uint32_t message, int x, int y, win::WParam wParam = 0);

  RecordingDevice device;
  int32_t savedWidth = 0, savedHeight = 0;
  krRDevBase* savedDevice = nullptr;
};
