#include "graph/orbin_file.h"

#include "engine/core/kr_file.h"
#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"
#include "graph/orbin_mgr.h"
#include "platform/file_write.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

bool TextNeedsEscaping(const KRSTR& text) {
  return text.length && std::strpbrk(text.text, "\r\n") != nullptr;
}
bool NameNeedsEscaping(const KRSTR& name) {
  return name.length && std::strpbrk(name.text, " \t\r\n") != nullptr;
}

void AppendEscaped(std::string& out, const char* text, const char* special) {
  for (const char* p = text; *p; ++p) {
    if (*p == '%' || std::strchr(special, *p)) {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", (unsigned char)*p);
      out += code;
    } else {
      out += *p;
    }
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

} // namespace

void OrbinWriter::Name(const char* name) {
  if (!name) return;
  if (escaped)
    AppendEscaped(bytes, name, " \t\r\n");
  else
    bytes += name;
}

void OrbinWriter::Text(const char* text) {
  if (!text) return;
  if (escaped)
    AppendEscaped(bytes, text, "\r\n");
  else
    bytes += text;
}

std::string UnescapeGraphText(const char* text) {
  std::string out;
  if (!text) return out;
  for (const char* p = text; *p; ++p) {
    int hi, lo;
    if (*p == '%' && (hi = HexValue(p[1])) >= 0 && (lo = HexValue(p[2])) >= 0) {
      char byte = (char)(hi * 16 + lo);
      out += byte ? byte : '%'; // a zero byte cannot be held: keep the text as written
      if (byte) p += 2;
      continue;
    }
    out += *p;
  }
  return out;
}

bool GraphNeedsEscaping(const OrbinMgr& mgr) {
  for (const OrbinNode* n : mgr.nodes) {
    if (NameNeedsEscaping(n->name) || TextNeedsEscaping(n->hyperLink) ||
        TextNeedsEscaping(n->info) || TextNeedsEscaping(n->networks) ||
        TextNeedsEscaping(n->icon.url) || TextNeedsEscaping(n->picture.url))
      return true;
  }
  return false;
}

void OrbinNode::Save(OrbinWriter& out) {
  char number[256];
  out.Raw("Node ");
  out.Name(name.GetText());
  out.Raw("\r\n{\r\n\tHyperLink ");
  out.Text(hyperLink.GetText());
  std::snprintf(number, sizeof number, "\r\n\tType %d\r\n\tPos %0.3f %0.3f %0.3f\r\n\tInfo ", type,
                pos.x, pos.y, pos.z);
  out.Raw(number);
  out.Text(info.GetText());
  out.Raw("\r\n\tNetworks ");
  out.Text(networks.GetText());
  out.Raw("\r\n\tIcon ");
  out.Text(icon.url.GetText());
  out.Raw("\r\n\tPicture ");
  out.Text(picture.url.GetText());
  out.Raw("\r\n}\r\n");
}

void OrbinLink::Save(OrbinWriter& out) {
  char number[400];
  out.Raw("Link ");
  out.Name(from->name.GetText());
  out.Raw(" ");
  out.Name(to->name.GetText());
  std::snprintf(number, sizeof number, "\r\n{\r\n\tK %f\r\n\tValue %d\r\n}\r\n", k, value);
  out.Raw(number);
}

std::string OrbinMgr::GraphText() {
  OrbinWriter out;
  out.escaped = GraphNeedsEscaping(*this);
  if (out.escaped) out.Raw(kEscapedFormatLine);
  for (OrbinNode* node : nodes) node->Save(out);
  for (OrbinLink* link : links) link->Save(out);
  return std::move(out.bytes);
}

bool OrbinMgr::SaveGraph(const char* path, std::string* error) {
  std::string text = GraphText();
  return WriteFileReplacing(path, text.data(), text.size(), error);
}

// --- Loading ------------------------------------------------------------------------------

namespace {

bool IsBlockEnd(const char* key) {
  return krSameWord(key, "}");
}

// A number beyond the float range would put an infinity into the layout, which every spring
// would then spread as NaN over the whole graph: such a value reads as the fallback.
float FiniteOr(double value, float fallback) {
  float f = krToFloat(value);
  return std::isfinite(f) ? f : fallback;
}

// The rest of the key line: the value of a text key, unescaped in an escaped file.
void ReadText(KRSTR& field, bool escaped) {
  const char* rest = krWordRest();
  if (!rest || !*rest) {
    field.Set("");
    return;
  }
  if (!escaped) {
    field.Set(rest);
    return;
  }
  field.Set(UnescapeGraphText(rest).c_str());
}

} // namespace

void OrbinNode::Load(krReader& reader, bool escaped) {
  while (char* key = reader.NextStatement()) {
    if (IsBlockEnd(key)) break;
    if (krSameWord(key, "HyperLink"))
      ReadText(hyperLink, escaped);
    else if (krSameWord(key, "Info"))
      ReadText(info, escaped);
    else if (krSameWord(key, "Networks"))
      ReadText(networks, escaped);
    else if (krSameWord(key, "Icon"))
      ReadText(icon.url, escaped);
    else if (krSameWord(key, "Picture"))
      ReadText(picture.url, escaped);
    else if (krSameWord(key, "Type"))
      type = ParseInt(reader.NextWord());
    else if (krSameWord(key, "Pos")) {
      float x = FiniteOr(ParseFloat(reader.NextWord()), 0);
      float y = FiniteOr(ParseFloat(reader.NextWord()), 0);
      float z = FiniteOr(ParseFloat(reader.NextWord()), 0);
      pos = simPos = KRVEC3(x, y, z);
    }
  }
  // The graph loader does not report missing values: they read as 0.
  krClearParseError();
  Refresh();
  QueueIconFetch();
}

void OrbinLink::Load(krReader& reader, bool /*escaped*/) {
  while (char* key = reader.NextStatement()) {
    if (IsBlockEnd(key)) break;
    if (krSameWord(key, "K"))
      k = FiniteOr(ParseFloat(reader.NextWord()), 2.0f);
    else if (krSameWord(key, "Value"))
      value = ParseInt(reader.NextWord());
  }
  krClearParseError();
}

void OrbinMgr::LoadGraphText(krReader& reader) {
  bool escaped = false;
  auto name = [&](char* word) {
    return escaped && word ? UnescapeGraphText(word) : std::string(word ? word : "");
  };
  while (char* key = reader.NextStatement()) {
    if (krSameWord(key, "Node")) {
      std::string nodeName = name(reader.NextWord());
      if (OrbinNode* node = FindOrAddNode(nodeName.c_str())) node->Load(reader, escaped);
    } else if (krSameWord(key, "Link")) {
      std::string a = name(reader.NextWord());
      std::string b = name(reader.NextWord());
      if (a.empty() || b.empty()) continue;
      // The node named second is made first.
      OrbinNode* nodeB = FindOrAddNode(b.c_str());
      OrbinNode* nodeA = FindOrAddNode(a.c_str());
      FindOrAddLink(nodeA, nodeB)->Load(reader, escaped);
    } else if (krSameWord(key, kEscapedFormatKeyword)) {
      escaped = ParseInt(reader.NextWord()) >= 2;
    }
  }
  krClearParseError();
}

bool OrbinMgr::LoadGraph(const char* path, std::string* error) {
  krFile* file = path && *path ? krOpenFile(path, nullptr) : nullptr;
  if (!file) {
    if (error) *error = std::string("cannot read ") + (path ? path : "") + ": no such file";
    SignalFetch();
    return false;
  }
  {
    krReader reader(file);
    LoadGraphText(reader);
  }
  delete file;
  SignalFetch();
  return true;
}
