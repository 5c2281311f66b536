/*
 * Passes light calls on to whichever device is current at that moment; without one, each call does
 * nothing and is not repeated later.
 */
#include "engine/render/kr_vlight.h"

#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"

void krVLight::Apply(int32_t index) {
  if (krRDevBase* device = CurrentDevice()) device->SetLight(index, *this);
}

void krVLight::Disable(int32_t index) {
  if (krRDevBase* device = CurrentDevice()) device->DisableLight(index);
}

void krVLight::SwitchLighting(bool on) {
  if (krRDevBase* device = CurrentDevice()) device->EnableLighting(on);
}
