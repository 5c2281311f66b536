// Colour words in both byte orders, the current device, the settings record and the font list.
#include "engine/core/kr_colorword.h"
#include "engine/render/kr_fontbase.h"
#include "engine/render/kr_rdevbase.h"
#include "tests/engine/render/support/recording_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A font that remembers what it was asked to draw and whether its device was still set when it
// was deleted.
struct defFontLog {
  std::vector<std::string> drawn;
  int32_t deleted = 0;
  bool deviceSetAtDelete = false;
};

class TestFont : public krFontBase {
public:
  explicit TestFont(defFontLog* log) : log(log) {}
  ~TestFont() override {
    ++log->deleted;
    log->deviceSetAtDelete = device != nullptr;
  }
  void DrawString(float x, float y, const char* text, int32_t length) override {
    log->drawn.push_back(FormatArgs("%g,%g,", x, y) + std::string(text, (size_t)length));
  }

private:
  defFontLog* log;
};

} // namespace

TEST(DeviceColors, BothByteOrders) {
  RecordingDevice gl(krColorOrder::RGBA);
  RecordingDevice dx(krColorOrder::ARGB);
  EXPECT_EQ(gl.MakeColor(255, 0, 0, 255), 0xFF0000FFu);
  EXPECT_EQ(dx.MakeColor(255, 0, 0, 255), 0xFFFF0000u);
  EXPECT_EQ(gl.MakeColor(0x11, 0x22, 0x33, 0x44), 0x44332211u);
  EXPECT_EQ(dx.MakeColor(0x11, 0x22, 0x33, 0x44), 0x44112233u);
  // Green and alpha sit in the same bytes in both orders.
  EXPECT_EQ(gl.ConvertColor(0xFF00FF00), 0xFF00FF00u);
  EXPECT_EQ(dx.ConvertColor(0xFF00FF00), 0xFF00FF00u);
  EXPECT_EQ(gl.ConvertColor(0x80112233), 0x80332211u);
  EXPECT_EQ(dx.ConvertColor(0x80112233), 0x80112233u);
  EXPECT_EQ(std::string(gl.GetName()), "GL");
  EXPECT_EQ(std::string(dx.GetName()), "DX9");
}

TEST(DeviceColors, ComponentsAreClampedAndUnpackRoundTrips) {
  EXPECT_EQ(PackColor(krColorOrder::RGBA, 300, -5, 128, 999), 0xFF8000FFu);
  EXPECT_EQ(PackColor(krColorOrder::ARGB, 300, -5, 128, 999), 0xFFFF0080u);
  for (krColorOrder order : {krColorOrder::RGBA, krColorOrder::ARGB}) {
    uint32_t word = PackColor(order, 10, 20, 30, 40);
    defColorBytes c = UnpackColor(order, word);
    EXPECT_EQ(c.r, 10);
    EXPECT_EQ(c.g, 20);
    EXPECT_EQ(c.b, 30);
    EXPECT_EQ(c.a, 40);
    EXPECT_EQ(ArgbToNative(order, NativeToArgb(order, word)), word);
    EXPECT_EQ(NativeToArgb(order, word), 0x280A141Eu);
  }
}

TEST(CurrentDevice, ColorOrderFollowsTheCurrentDeviceAndNeverDangles) {
  ASSERT_EQ(CurrentDevice(), nullptr);
  EXPECT_EQ(CurrentColorOrder(), krColorOrder::RGBA);
  {
    RecordingDevice dx(krColorOrder::ARGB);
    EXPECT_EQ(CurrentColorOrder(), krColorOrder::RGBA); // created, not yet published
    SetCurrentDevice(&dx);
    EXPECT_EQ(CurrentDevice(), &dx);
    EXPECT_EQ(CurrentColorOrder(), krColorOrder::ARGB);
    EXPECT_EQ(MakeNativeColor(255, 0, 0, 255), 0xFFFF0000u);
    // Publishing by assignment, as the host may, is seen as well.
    RecordingDevice gl(krColorOrder::RGBA);
    krDeviceSettings.device = &gl;
    EXPECT_EQ(CurrentColorOrder(), krColorOrder::RGBA);
    krDeviceSettings.device = &dx;
  }
  // The destroyed device took itself out of the settings record.
  EXPECT_EQ(CurrentDevice(), nullptr);
  EXPECT_EQ(CurrentColorOrder(), krColorOrder::RGBA);
}

TEST(DeviceSettings, DefaultsAndTextureNameRegistry) {
  krRDevice settings;
  EXPECT_EQ(settings.depthBits, 24);
  EXPECT_EQ(settings.stencilBits, 8);
  EXPECT_EQ(settings.flags, 0);
  EXPECT_EQ(settings.device, nullptr);

  settings.RegisterTextureName("NormalMap", 7);
  settings.RegisterTextureName("glow", 3);
  EXPECT_EQ(settings.FindTextureName("normalmap"), 7);
  EXPECT_EQ(settings.FindTextureName("NORMALMAP"), 7);
  settings.RegisterTextureName("normalMAP", 9); // replaces
  EXPECT_EQ(settings.FindTextureName("NormalMap"), 9);
  EXPECT_EQ(settings.FindTextureName("glow"), 3);
  EXPECT_EQ(settings.FindTextureName("missing"), 0);
  EXPECT_EQ(settings.FindTextureName(""), 0);
  EXPECT_EQ(settings.FindTextureName(nullptr), 0);
  settings.RegisterTextureName("", 4);
  settings.RegisterTextureName(nullptr, 4);
  settings.RegisterTextureName("none", 0);
  EXPECT_EQ(settings.FindTextureName("none"), 0);

  RecordingDevice dev(krColorOrder::RGBA, &settings);
  EXPECT_EQ(dev.GetSettings(), &settings);
  RecordingDevice global;
  EXPECT_EQ(global.GetSettings(), &krDeviceSettings);
}

TEST(DeviceFonts, ListIndexLookupAndText) {
  defFontLog log;
  RecordingDevice dev;
  auto* a = new TestFont(&log);
  auto* b = new TestFont(&log);
  EXPECT_EQ(dev.AddFont(a), 0);
  EXPECT_EQ(dev.AddFont(b), 1);
  EXPECT_EQ(dev.AddFont(a), 0); // listed once, so deleted once
  EXPECT_EQ(dev.AddFont(nullptr), -1);
  EXPECT_EQ(dev.GetFontCount(), 2);
  EXPECT_EQ(a->device, &dev);
  EXPECT_EQ(dev.GetFont(1), b);
  EXPECT_EQ(dev.GetFont(2), nullptr);
  EXPECT_EQ(dev.GetFont(-1), nullptr);

  dev.DrawText(1, 10, 20, "ab\r\ncd");
  dev.DrawText(5, 0, 0, "unknown font");
  dev.DrawText(0, 0, 0, nullptr);
  EXPECT_EQ(log.drawn, (std::vector<std::string>{"10,20,ab\r\ncd"}));

  dev.ClearFonts();
  EXPECT_EQ(log.deleted, 2);
  EXPECT_EQ(dev.GetFontCount(), 0);
  EXPECT_EQ(dev.GetFont(0), nullptr);
}

TEST(DeviceFonts, DeviceDestructionDeletesListedFonts) {
  defFontLog log;
  {
    RecordingDevice dev;
    dev.AddFont(new TestFont(&log));
  }
  EXPECT_EQ(log.deleted, 1);
  EXPECT_TRUE(log.deviceSetAtDelete); // Shutdown released it while the device was whole

  // A device that leaves its fonts to the base destructor: by then the device part is gone, so
  // the fonts are deleted without a device to call back into.
  {
    RecordingDevice dev;
    dev.shutdownClearsFonts = false;
    dev.AddFont(new TestFont(&log));
  }
  EXPECT_EQ(log.deleted, 2);
  EXPECT_FALSE(log.deviceSetAtDelete);
}
