// JPEG decoding from memory through libjpeg (the 6b interface).
//
// Our error manager logs the library's message and jumps back to the setjmp of the decode step;
// the decompressor is then destroyed by the caller. The source manager hands the library the
// whole block once; asking for more is the library's fatal "empty input" error, so a truncated
// file gives no picture.
#include "engine/core/kr_format.h"
#include "engine/core/kr_log.h"
#include "engine/image/kr_decoders.h"
#include "engine/image/kr_image.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// Progressive files may hold many scans; a hostile one could hold millions of tiny ones.
constexpr int kJpegMaxScans = 1000;
// Huffman coding spends at least one bit on every 8x8 block, so no real file holds more than 512
// pixels per byte; claims far beyond that are refused before the library allocates for them.
constexpr uint64_t kJpegMaxPixelsPerByte = 4096;
// Backstop for the library's own working memory (coefficient buffers of progressive files).
constexpr long kJpegMaxWorkMemory = 768l << 20;

struct defJpegError {
  jpeg_error_mgr base; // first, so the library's pointer is ours
  jmp_buf jump;
  const char* name = "";
};

struct defJpegSource {
  jpeg_source_mgr base; // first, so the library's pointer is ours
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool handed = false;
};

struct defJpegRead {
  jpeg_decompress_struct info;
  defJpegError error;
  defJpegSource source;
  jpeg_progress_mgr progress;
  bool created = false;
};

void JpegOutputMessage(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX] = {};
  (*info->err->format_message)(info, text);
  const auto* error = reinterpret_cast<const defJpegError*>(info->err);
  LogMessage(kLogError, "%s", FormatText("%s:JPEG %s", error->name, text));
}

[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  (*info->err->output_message)(info);
  std::longjmp(reinterpret_cast<defJpegError*>(info->err)->jump, 1);
}

void JpegProgress(j_common_ptr info) {
  if (!info->is_decompressor) return;
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number <= kJpegMaxScans) return;
  auto* error = reinterpret_cast<defJpegError*>(info->err);
  LogMessage(kLogError, "%s:JPEG too many scans", error->name);
  std::longjmp(error->jump, 1);
}

void SourceInit(j_decompress_ptr) {}

boolean SourceFill(j_decompress_ptr info) {
  auto* source = reinterpret_cast<defJpegSource*>(info->src);
  if (source->handed) ERREXIT(info, JERR_INPUT_EMPTY); // does not return
  source->handed = true;
  source->base.next_input_byte = source->data;
  source->base.bytes_in_buffer = source->size;
  return TRUE;
}

void SourceSkip(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* source = info->src;
  while ((size_t)count > source->bytes_in_buffer) {
    count -= (long)source->bytes_in_buffer;
    source->bytes_in_buffer = 0;
    SourceFill(info);
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= (size_t)count;
}

void SourceTerm(j_decompress_ptr) {}

// Four ink channels to blue, green, red. Files with an Adobe marker store the inks inverted.
void CmykToRgb(const JSAMPLE* from, uint8_t* to, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, from += 4, to += 3) {
    int c = from[0], m = from[1], y = from[2], k = from[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    to[2] = (uint8_t)(c * k / 255);
    to[1] = (uint8_t)(m * k / 255);
    to[0] = (uint8_t)(y * k / 255);
  }
}

bool DecodeScanlines(defJpegRead* read, krImage* out) {
  j_decompress_ptr info = &read->info;
  if (setjmp(read->error.jump)) return false;
  jpeg_create_decompress(info);
  read->created = true;
  info->mem->max_memory_to_use = kJpegMaxWorkMemory;
  info->src = &read->source.base;
  info->progress = &read->progress;
  jpeg_read_header(info, TRUE);

  // Refuse before the library sizes its buffers for the picture.
  if (info->num_components < 1 || info->num_components > 4 ||
      !ImageSizeAllowed(info->image_width, info->image_height, 4) ||
      (uint64_t)info->image_width * info->image_height >
          (uint64_t)read->source.size * kJpegMaxPixelsPerByte) {
    LogMessage(kLogError, "%s:JPEG size %ux%u refused", read->error.name,
               (unsigned)info->image_width, (unsigned)info->image_height);
    return false;
  }
  info->dct_method = JDCT_IFAST;
  info->do_fancy_upsampling = FALSE;
  // The image keeps blue, green, red: have the library write that order directly rather than
  // swapping every pixel afterwards.
  if (info->out_color_space == JCS_RGB) info->out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(info);

  const bool cmyk = info->out_color_space == JCS_CMYK && info->output_components == 4;
  const int components = cmyk ? 3 : info->output_components;
  if (components != 1 && components != 3) {
    LogMessage(kLogError, "%s:JPEG with %d colour channels not supported", read->error.name,
               info->output_components);
    return false;
  }
  if (!out->Create((int32_t)info->output_width, (int32_t)info->output_height, components))
    return false;
  const size_t rowBytes = (size_t)out->width * (size_t)components;
  // The ink row lives in the library's pool, which goes away with the decompressor.
  JSAMPARRAY inks = cmyk ? (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info),
                                                      JPOOL_IMAGE, info->output_width * 4, 1)
                         : nullptr;
  while (info->output_scanline < info->output_height) {
    uint8_t* row = out->pixels + rowBytes * info->output_scanline;
    JSAMPROW target = cmyk ? inks[0] : row;
    if (jpeg_read_scanlines(info, &target, 1) != 1) return false;
    if (cmyk) CmykToRgb(inks[0], row, info->output_width, info->saw_Adobe_marker);
  }
  return true;
}

} // namespace

bool DecodeJPEG(const uint8_t* data, size_t size, const char* name, krImage& out) {
  out.Free();
  if (!data || size == 0) {
    LogMessage(kLogError, "%s:JPEG empty", LogName(name));
    return false;
  }
  defJpegRead read;
  std::memset(&read.info, 0, sizeof read.info);
  std::memset(&read.progress, 0, sizeof read.progress);
  read.info.err = jpeg_std_error(&read.error.base);
  read.error.base.error_exit = JpegErrorExit;
  read.error.base.output_message = JpegOutputMessage;
  read.error.name = LogName(name);
  read.source.base.init_source = SourceInit;
  read.source.base.fill_input_buffer = SourceFill;
  read.source.base.skip_input_data = SourceSkip;
  read.source.base.resync_to_restart = jpeg_resync_to_restart;
  read.source.base.term_source = SourceTerm;
  read.source.base.next_input_byte = nullptr;
  read.source.base.bytes_in_buffer = 0;
  read.source.data = data;
  read.source.size = size;
  read.progress.progress_monitor = JpegProgress;
  const bool decoded = DecodeScanlines(&read, &out);
  if (read.created) jpeg_destroy_decompress(&read.info);
  if (!decoded) out.Free();
  return decoded;
}
