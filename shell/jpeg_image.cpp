/*
 * Decodes a JPEG held in memory into an RGB QImage through libjpeg. DecodeJpeg owns the image and
 * Decode fills it row by row; a fatal libjpeg error jumps from JpegErrorExit back into Decode,
 * which frees the decompressor and reports failure.
 */
#include "jpeg_image.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

struct TJpegError {
  // Must stay the first member: JpegErrorExit casts the manager's address back to the whole
  // struct.
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

// libjpeg's own handler ends the process; a broken picture must only leave the box without it.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1);
}

// Warnings are dropped, so a damaged picture that libjpeg can carry on with still yields an image.
void JpegSilent(j_common_ptr, int) {}

// Kept free of C++ objects with destructors, since longjmp leaves it.
bool Decode(const unsigned char* bytes, unsigned long size, QImage* out) {
  jpeg_decompress_struct info;
  TJpegError error;
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = JpegErrorExit;
  error.Manager.emit_message = JpegSilent;
  // Set before the first decompressor call, so that each later fatal error has a place to land.
  if (setjmp(error.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, size);
  jpeg_read_header(&info, TRUE);
  // Three bytes per pixel, matching the rows of Format_RGB888 that libjpeg writes into directly.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  *out = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_RGB888);
  if (out->isNull()) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out->scanLine(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

QImage DecodeJpeg(const QByteArray& data) {
  if (data.isEmpty()) return {};
  QImage image;
  if (!Decode(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()), &image))
    return {};
  return image;
}
