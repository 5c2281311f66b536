// Particle systems: the burst effect file, the life of a one-shot and a looping system, the colour
// ramp, the parameter table, copies, drawing, and effect files that must be refused.
#include "engine/core/kr_colorword.h"
#include "engine/particles/kr_emitter.h"
#include "engine/particles/kr_force.h"
#include "engine/particles/kr_particle.h"
#include "engine/particles/kr_particle_file.h"
#include "tests/engine/render/support/recording_device.h"
#include "tests/support/log_capture.h"
#include "tools/effectwriter/effect_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The environment variable wins over the path compiled in. Binary mode keeps the bytes unchanged,
// and a file that cannot be opened gives an empty string, which callers have to check for.
std::string SourceFile(const char* relative) {
  const char* root = std::getenv("ORBIN_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ORBIN_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Wraps the loader's raw pointer so the test owns the system. A refused file comes out as a null
// pointer.
std::unique_ptr<krParticle> Load(const std::string& bytes, const char* name = "test.emi") {
  return std::unique_ptr<krParticle>(
      LoadParticleBytes(bytes.data(), (int32_t)bytes.size(), name, nullptr));
}

// A system of n particles from a point, with the given lifetimes, not looping.
std::unique_ptr<krParticle> PointSystem(int32_t n, float lifeMin, float lifeRange) {
  // No emitter is set, so births fall on a point. The short duration closes the emission window
  // after 0.1 s, which lets a system die as soon as its particles do.
  auto s = std::make_unique<krParticle>();
  s->maxParticles = n;
  s->lifeMin = lifeMin;
  s->lifeRange = lifeRange;
  s->duration = 0.1f;
  s->speed = 1;
  return s;
}

// Overwrites four existing bytes with the value, lowest byte first: 0x12345 becomes 45 23 01 00.
// The string must already reach to at + 4.
void PutInt(std::string& bytes, size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = (char)(value >> (8 * i));
}

} // namespace

TEST(BurstEffect, TheFileIsWhatTheWriterMakesAndReadsBackByteForByte) {
  const std::string file = SourceFile("data/exp01.emi");
  ASSERT_FALSE(file.empty());
  std::unique_ptr<krParticle> made(MakeBurstEffect());
  // Ties the stored file to the code that makes it: a change to either one alone fails here.
  EXPECT_EQ(EffectFileBytes(*made), file) << "data/exp01.emi is the writer's burst";
  std::unique_ptr<krParticle> read = Load(file, "data/exp01.emi");
  ASSERT_TRUE(read);
  EXPECT_EQ(EffectFileBytes(*read), file);
  // Also through a device whose colour words are in the other order.
  RecordingDevice argb(krColorOrder::ARGB);
  // The current device is a global pointer to this local object, so it is set back to null before
  // the test returns.
  SetCurrentDevice(&argb);
  std::unique_ptr<krParticle> again = Load(file);
  // In ARGB order this is alpha C3, red C4, green F1 and blue FF. The write below happens while
  // the same device is current, so the words can be turned back into the file's order.
  EXPECT_EQ(again->colors[0], 0xC3C4F1FFu) << "native for this device";
  EXPECT_EQ(EffectFileBytes(*again), file);
  SetCurrentDevice(nullptr);
}

TEST(BurstEffect, LoadsAsAnOuterSystemWithOneChildAndEndsWithinItsLifetimes) {
  std::srand(3);
  std::unique_ptr<krParticle> e = Load(SourceFile("data/exp01.emi"), "some/dir/exp01.emi");
  ASSERT_TRUE(e);
  // The system's name is the file name without its directories.
  EXPECT_STREQ(e->name.GetText(), "exp01.emi");
  EXPECT_STREQ(e->fileName.GetText(), "smallglow.jpg");
  EXPECT_EQ(e->maxParticles, 1000);
  ASSERT_EQ(e->children.count, 1);
  krParticle* child = e->children[0];
  EXPECT_EQ(child->maxParticles, 100);
  EXPECT_EQ(child->drawMode, 1);
  EXPECT_EQ(child->parent, e.get());
  // The child follows through a pointer into its parent, so the parent must stay alive for as long
  // as the child is updated.
  EXPECT_EQ(child->follow, &e->emitPosition);
  ASSERT_TRUE(e->emitter);
  EXPECT_STREQ(e->emitter->GetTypeName(), "Sphere");
  ASSERT_EQ(e->forces.count, 1);
  EXPECT_STREQ(e->forces[0]->GetTypeName(), "Gravity");
  EXPECT_EQ(e->blendSrc, 2);
  EXPECT_EQ(e->blendDst, 2);

  // Looping goes off before Reset because Reset gives a looping system staggered ages below zero.
  // It would also keep the while loop below from ending by itself.
  e->SetLooping(false);
  e->SetPosition(KRVEC3(4, 5, 6));
  e->Reset();
  // 1000 of the outer system and 100 of its child.
  EXPECT_EQ(e->TotalParticles(), 1100);
  for (const defParticle& p : e->particles) {
    ASSERT_EQ(p.age, 0);
    const float r = Vec3Length(p.position - KRVEC3(4, 5, 6));
    ASSERT_TRUE(r >= 1 && r <= 2) << "born in the sphere's shell around the position";
  }
  EXPECT_TRUE(e->Update(1.0f / 60));
  // Starts at one frame, to count the Update just made.
  float t = 1.0f / 60;
  while (e->Update(1.0f / 60)) {
    t += 1.0f / 60;
    // Also stops the loop if the system should fail to end.
    ASSERT_LT(t, 1.6f) << "a one-shot burst ends once its last particle has died";
  }
  EXPECT_GT(t, 1.0f) << "but not before the shortest lifetime";
  // Pushed outward: every particle ended further out than it was born.
  for (const defParticle& p : e->particles) ASSERT_GT(Vec3Length(p.position - KRVEC3(4, 5, 6)), 1);
  EXPECT_EQ(e->particles[0].color, 0u) << "the dead keep the last ramp colour";
}

TEST(ParticleSystem, ALoopingSystemStaggersBirthsAndNeverEnds) {
  std::srand(5);
  // Lifetimes lie between 0.5 and 0.5 + 1 = 1.5 seconds.
  std::unique_ptr<krParticle> s = PointSystem(500, 0.5f, 1);
  s->SetLooping(true);
  s->Reset();
  float lowest = 0;
  for (const defParticle& p : s->particles) {
    // An age below zero is the wait before birth, so the particles of a loop do not appear all at
    // once.
    ASSERT_LE(p.age, 0);
    ASSERT_GE(p.age, -1);
    lowest = std::min(lowest, p.age);
  }
  EXPECT_LT(lowest, -0.9f) << "ages spread over one life span";
  // 300 steps of 0.02 are 6 seconds. Even a particle born a full second late has time for three
  // lives of 1.5.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(s->Update(0.02f));
  // Reborn in place: some particles are young again after several life spans.
  int young = 0;
  // Without rebirth all ages would be far above 0.5 by now and the count would be zero.
  for (const defParticle& p : s->particles) young += p.age >= 0 && p.age < 0.5f;
  EXPECT_GT(young, 50);
}

TEST(ParticleSystem, TheRampBlendsNeighbouringColoursOverALife) {
  // One particle with a lifetime of exactly 2, so its age can be worked out by hand.
  std::unique_ptr<krParticle> s = PointSystem(1, 2, 0);
  s->colorCount = 4;
  s->colors[0] = 0x00000000, s->colors[1] = 0x10203040, s->colors[2] = 0x30405060;
  s->colors[3] = 0xFFFFFFFF;
  s->Reset();
  s->Update(1.0f); // half the life: k = 3 / 2 x 1 = 1.5
  // k = 1.5 lies halfway between colours 1 and 2, and each byte is blended by itself: 0x10 and
  // 0x30 give 0x20, 0x20 and 0x40 give 0x30.
  EXPECT_EQ(s->particles[0].color, 0x20304050u);
  s->colorCount = 1;
  // With a single colour there are no neighbours to blend, so colour 0 holds at every age.
  s->Update(0.5f);
  EXPECT_EQ(s->particles[0].color, 0x00000000u);
  // Dead after the emission window: the last ramp colour, and no rebirth.
  s->colorCount = 4;
  // The age is now 1 + 0.5 + 1 = 2.5, beyond the lifetime of 2.
  s->Update(1.0f);
  EXPECT_GE(s->particles[0].age, s->particles[0].lifetime);
  EXPECT_EQ(s->particles[0].color, 0xFFFFFFFFu);
  EXPECT_FALSE(s->IsAlive());
}

TEST(ParticleSystem, ASystemOfNoWeightIsMovedOnlyByAcceleration) {
  std::unique_ptr<krParticle> s = PointSystem(4, 5, 0);
  // The system and its particles have weights of their own. Weight 0 keeps gravity from moving the
  // system, while Acc ignores the weight.
  s->weight = 0;
  s->particleWeight = 1;
  s->forces.Add(CreateForce("Acc"));
  krForce* g = CreateForce("Gravity");
  g->SetParamByName("Pos", "3 0 0");
  // The system takes over the raw pointers of its forces, so the test does not delete them.
  s->forces.Add(g);
  // With no birth speed, a particle's velocity can only come from the forces.
  s->speed = 0;
  s->Reset();
  s->Update(1);
  EXPECT_NEAR(s->velocity.x, 0, 1e-6f);
  // One step of a full second with the default acceleration of -1.
  EXPECT_NEAR(s->velocity.y, -1, 1e-6f) << "Acc moves the system itself";
  EXPECT_GT(s->particles[0].velocity.x, 0) << "its particles feel the gravity too";
}

TEST(ParticleSystem, ParametersAreSetAndReadAsText) {
  std::unique_ptr<krParticle> s = PointSystem(10, 1, 0);
  // A row sets one parameter from text and expects the same answer from SetParam and a later
  // GetParam. Choices and counts are clamped to their range: "5" becomes the last draw mode "1
  // Line", "-3" the first, and a colour count of 0 or 40 becomes 1 or 16.
  struct Case {
    int32_t index;
    const char* text;
    const char* back;
    int32_t kind;
  } cases[] = {
      {0, "1 2 3", "1.000 2.000 3.000", 34},
      {2, "0.5", "0.500", 10},
      {4, "5", "1 Line", 28},
      {4, "-3", "0 Point", 28},
      {5, "spark.png", "spark.png", 15},
      {6, "20", "20", 4},
      {7, "0.25", "0.250", 10}, // startDelay
      {21, "2", "2.000", 10},   // particleWeightVar
      {22, "6", "6 InvSrcAlpha", 28},
      {23, "99", "15 InvBlendFactor", 28},
      {24, "0", "1", 29},
      {24, "40", "16", 29},
      {25, "RGBA(10,20,30,40)", "RGBA(10,20,30,40)", 39},
      {40, "RGBA(1,2,3,4)", "RGBA(1,2,3,4)", 39},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(s->SetParam(c.index, c.text), c.back) << c.index << " " << c.text;
    int32_t kind = 0;
    EXPECT_STREQ(s->GetParam(c.index, kind), c.back) << c.index;
    EXPECT_EQ(kind, c.kind) << c.index;
  }
  // The particles exist without a call to Reset, since setting index 6 made the pool anew.
  EXPECT_EQ(s->particles.count, 20) << "a new pool size resets";
  // Colours are stored as packed words in the current order, not as the four numbers of the text.
  EXPECT_EQ(s->colors[0], PackColor(CurrentColorOrder(), 10, 20, 30, 40));
  // The limit is 2 to the power of 18. Comparing with a std::string compares the text, not the
  // pointers.
  EXPECT_EQ(s->SetParam(6, "100000000"), std::string("262144")) << "pools are bounded";
  const char* text = "7";
  // For an unknown index SetParam hands back the very pointer it was given, so this compares
  // addresses. GetParam answers null instead.
  EXPECT_EQ(s->SetParam(41, text), text);
  int32_t kind = 0;
  EXPECT_EQ(s->GetParam(41, kind), nullptr);
  // Set past the two modes that the text can choose, the value has no name in the list and reads
  // as "None".
  s->drawMode = 2;
  EXPECT_STREQ(s->GetParam(4, kind), "None");
}

TEST(ParticleSystem, ACloneIsADeepCopy) {
  std::srand(9);
  std::unique_ptr<krParticle> e = Load(SourceFile("data/exp01.emi"));
  e->Reset();
  // Runs the system first, so that there is live particle state to copy besides the settings.
  e->Update(0.3f);
  std::unique_ptr<krParticle> copy(e->Clone());
  EXPECT_EQ(EffectFileBytes(*copy), EffectFileBytes(*e));
  EXPECT_NE(copy->emitter, e->emitter);
  ASSERT_EQ(copy->children.count, 1);
  // The child's follow pointer has to be aimed at the copy's own position. Copied as it stands, it
  // would point into the original, which is deleted below.
  EXPECT_EQ(copy->children[0]->follow, &copy->emitPosition);
  EXPECT_EQ(copy->particles.count, 1000);
  EXPECT_EQ(copy->particles[17].position, e->particles[17].position);
  e.reset(); // the copy owns nothing of the original
  // An Update after the original is gone walks emitter, forces and child, and would touch freed
  // memory if one of them were shared.
  EXPECT_TRUE(copy->Update(0.1f));
}

TEST(ParticleSystem, DrawsItsQuadsFromTheMeshOrOneQuadCallEach) {
  std::srand(2);
  RecordingDevice dev;
  // Made current before loading, because the system draws and locks its mesh through the current
  // device.
  SetCurrentDevice(&dev);
  std::unique_ptr<krParticle> e = Load(SourceFile("data/exp01.emi"));
  e->SetLooping(false);
  e->Reset();
  // From +z towards the origin with y up, the camera's right and up are the world's x and y. A
  // quad's first corner is then the centre minus the size in x and y, at the same z.
  KRMATRIX view = MatrixLookAt(KRVEC3(0, 0, 20), KRVEC3(), KRVEC3(0, 1, 0));
  dev.SetView(view);
  e->Update(0.05f);
  // Billboards face the camera: the four corners of a quad lie in a plane across the view.
  uint8_t* v = nullptr;
  uint8_t* i = nullptr;
  // Lock hands out the vertex and index memory. It is read before Unlock, and drawing comes after
  // that.
  ASSERT_TRUE(e->Lock(&v, &i));
  const float* f = reinterpret_cast<const float*>(v);
  const defParticle& p = e->particles[0];
  EXPECT_NEAR(f[0], p.position.x - p.size, 1e-4f);
  EXPECT_NEAR(f[1], p.position.y - p.size, 1e-4f);
  EXPECT_NEAR(f[2], p.position.z, 1e-4f);
  // A quad takes six 16-bit indices, two triangles of three. Entry 4 is the middle corner of the
  // second triangle.
  EXPECT_EQ(reinterpret_cast<const uint16_t*>(i)[4], 3);
  e->Unlock();

  dev.ClearCalls();
  e->Draw();
  // The parent and its child each set their own blending and draw their whole pool as one mesh.
  EXPECT_EQ(dev.Texts({"SetBlendFunc", "DrawMesh"}),
            (std::vector<std::string>{"SetBlendFunc(2,2)", "DrawMesh()", "SetBlendFunc(2,2)",
                                      "DrawMesh()"}));
  dev.ClearCalls();
  KRMATRIX axes;
  dev.GetViewInverse(&axes);
  // The other way of drawing takes the camera's place and axes as arguments and makes one quad
  // call for each particle, with no mesh at all.
  e->Render(KRVEC3(0, 0, 20), axes);
  EXPECT_EQ(dev.Count("DrawQuad"), 1100) << "every born particle, parent and child";
  EXPECT_EQ(dev.Count("DrawMesh"), 0);
  SetCurrentDevice(nullptr);
}

TEST(EffectFiles, BadFilesAreRefusedWithALogLine) {
  const std::string good = SourceFile("data/exp01.emi");
  // The patches below reach up to byte 134, so a shorter file would be written past its end.
  ASSERT_GT(good.size(), 300u);
  // Offsets in the burst file: the root's size at 4, its parameter chunk from 8 (size at 12,
  // texture name at 52, pool size at 66, colour count at 130).
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"only the end of the list", std::string("\xFF\xFF\xFF\xFF", 4)},
      {"empty", ""},
      {"cut inside the root", good.substr(0, good.size() / 2)},
      {"cut before the final end", good.substr(0, good.size() - 1)},
      {"root larger than the file",
       [&] {
         std::string b = good;
         // One gigabyte, far beyond the bytes present.
         PutInt(b, 4, 1 << 30);
         return b;
       }()},
      {"negative size",
       [&] {
         std::string b = good;
         // A negative size would step backwards through the file if it were only compared with an
         // upper limit.
         PutInt(b, 12, -8);
         return b;
       }()},
      {"parameters larger than the root",
       [&] {
         std::string b = good;
         // The chunk starts at byte 8, so a size equal to the whole file runs past the root's end.
         PutInt(b, 12, (int32_t)good.size());
         return b;
       }()},
      {"unterminated name",
       [&] {
         std::string b = good;
         // "smallglow.jpg" has 13 letters, and the 14th byte is its terminating zero. Replacing
         // all 14 removes the end of the string without shifting the pool size at 66.
         b.replace(52, 14, 14, 'x');
         return b;
       }()},
      {"pool size too large",
       [&] {
         std::string b = good;
         // 1 << 28 is far above the limit of 262144 particles.
         PutInt(b, 66, 1 << 28);
         return b;
       }()},
      {"negative pool size",
       [&] {
         std::string b = good;
         PutInt(b, 66, -1);
         return b;
       }()},
      {"colour count 17",
       [&] {
         std::string b = good;
         // One more than the 16 colours a ramp can hold.
         PutInt(b, 130, 17);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so the one line counted belongs to that load alone.
    LogCapture log;
    EXPECT_EQ(Load(c.bytes), nullptr) << c.name;
    EXPECT_EQ(log.Lines().size(), 1u) << c.name;
  }
  // Every prefix of a good file loads whole or not at all, never past its bytes.
  for (size_t n = 0; n < good.size(); n += 7) EXPECT_EQ(Load(good.substr(0, n)), nullptr) << n;
}

TEST(EffectFiles, NestingAndTotalsAreBounded) {
  // A root with `depth` - 1 generations of children, each system holding only the next.
  std::function<std::string(int)> nested = [&](int depth) {
    std::string list = depth > 1 ? nested(depth - 1) : "";
    list += std::string("\xFF\xFF\xFF\xFF", 4);
    std::string chunk(8, '\0');
    // A chunk is an id, a size that leaves out these eight bytes, and then its list. Depth 1 gives
    // 8 + 4 = 12 bytes, depth 2 gives 8 + 12 + 4 = 24.
    PutInt(chunk, 0, kChunkSystem);
    PutInt(chunk, 4, (int32_t)list.size());
    return chunk + list;
  };
  EXPECT_TRUE(Load(nested(kMaxEffectDepth))) << "as deep as allowed";
  LogCapture log;
  EXPECT_EQ(Load(nested(kMaxEffectDepth + 1)), nullptr);
  EXPECT_EQ(log.Lines().size(), 1u);
  // Many systems whose pools add up beyond the limit.
  std::unique_ptr<krParticle> root = PointSystem(kMaxParticlesPerSystem, 1, 0);
  // Each pool alone is just within the limit, and only the sum is too large. The release passes
  // the child's ownership to the root.
  root->AddChild(PointSystem(kMaxParticlesPerSystem, 1, 0).release());
  EXPECT_EQ(Load(EffectFileBytes(*root)), nullptr);
  // Unknown chunks, emitters and forces are skipped.
  std::unique_ptr<krParticle> plain = PointSystem(3, 1, 0);
  std::string bytes = EffectFileBytes(*plain);
  // Twelve bytes: the id, the size 4 and four bytes of content for the reader to step over.
  std::string unknown(12, '\0');
  PutInt(unknown, 0, 0x12345);
  PutInt(unknown, 4, 4);
  bytes.insert(8, unknown); // first in the root's list
  // The root's size must grow with the inserted chunk. With the old value the last 12 bytes would
  // lie outside the root.
  PutInt(bytes, 4, (int32_t)bytes.size() - 8);
  std::unique_ptr<krParticle> loaded = Load(bytes);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->maxParticles, 3);
}

TEST(EffectFiles, EveryEmitterAndForceTypeRoundTripsThroughAFile) {
  for (int i = 0; i < kSampleEffectCount; ++i) {
    // The same seed for every sample, so a failure does not depend on the samples before it.
    std::srand(4);
    std::unique_ptr<krParticle> made(kSampleEffects[i].make());
    const std::string bytes = EffectFileBytes(*made);
    std::unique_ptr<krParticle> read = Load(bytes, kSampleEffects[i].name);
    ASSERT_TRUE(read) << kSampleEffects[i].name;
    EXPECT_EQ(EffectFileBytes(*read), bytes) << kSampleEffects[i].name;
    EXPECT_EQ(read->TotalParticles(), 0) << "pools are made by Reset";
    read->SetLooping(true);
    read->Reset();
    // The expected total is summed by hand over the system, its children and its grandchildren. A
    // sample nested deeper than that would need another level here.
    EXPECT_EQ(read->TotalParticles(), made->maxParticles + [&] {
      int n = 0;
      for (const krParticle* c : made->children) n += c->maxParticles;
      for (const krParticle* c : made->children)
        for (const krParticle* g : c->children) n += g->maxParticles;
      return n;
    }());
    // One second of frames. A looping system has to report itself alive in each of them.
    for (int frame = 0; frame < 30; ++frame) ASSERT_TRUE(read->Update(1.0f / 30));
  }
}
