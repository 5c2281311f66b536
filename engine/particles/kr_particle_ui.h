// Gives the widget system its particle operations (engine/ui/kr_uiparticles.h), so that a
// window's "Particle" keyword loads a looping effect, advances, draws and places it. The program
// calls this once at start, before any screen is loaded.
#pragma once

void InstallParticleOps();
