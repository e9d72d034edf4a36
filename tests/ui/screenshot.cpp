/*
 * Captures a window's screen rectangle into an RGB Picture, counts its colours, and writes it as a
 * PNG without any image or compression library. WritePng lays out one filter byte per row, then
 * frames the IHDR, IDAT and IEND chunks through PutChunk, which adds each chunk's length and CRC.
 * ZlibStored wraps the IDAT data in uncompressed deflate blocks with an Adler-32 trailer.
 * CaptureWindow reads the pixels back through a top-down 32-bit DIB and reorders them to RGB.
 */
#include "screenshot.h"

#include <cstdio>
#include <set>

namespace {

// The CRC-32 that PNG chunks carry; crc lets a running value continue, inverted on entry and on
// exit.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static uint32_t table[256];
  // table[1] is nonzero once filled, so the table is built on the first call only.
  if (table[1] == 0) {
    for (uint32_t n = 0; n < 256; n++) {
      uint32_t c = n;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
  }
  crc = ~crc;
  for (size_t i = 0; i < size; i++) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutBigEndian(std::vector<uint8_t>* out, uint32_t value) {
  // Most significant byte first, as PNG wants: 0x01020304 is written as 01 02 03 04.
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  // The CRC covers the four type bytes and the data but not the length, hence the joined buffer.
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out->insert(out->end(), typed.begin(), typed.end());
  PutBigEndian(out, Crc32(typed.data(), typed.size()));
}

// A zlib stream of stored (uncompressed) blocks: no compressor needed, and a
// test screenshot does not have to be small.
std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out = {0x78, 0x01};
  size_t at = 0;
  // do/while still emits one final empty block for empty input; WritePng never passes empty data.
  do {
    // A stored block holds at most 65535 bytes: 150000 bytes become blocks of 65535, 65535 and
    // 18930, with only the last one flagged final.
    size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
    bool last = at + n == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    // LEN little-endian, then its ones' complement NLEN, as stored blocks require.
    out.push_back(static_cast<uint8_t>(~n));
    out.push_back(static_cast<uint8_t>(~n >> 8));
    out.insert(out.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
  } while (at < raw.size());
  // Adler-32 over the uncompressed bytes, written big-endian after the last block.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBigEndian(&out, (b << 16) | a);
  return out;
}

}  // namespace

Picture CaptureWindow(HWND window) {
  Picture picture;
  // Asynchronous: the window belongs to a program that may be busy, and the
  // capture must never wait for it.
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
  RECT rect;
  // A failure leaves width 0, which callers take as no picture.
  if (!GetWindowRect(window, &rect)) return picture;
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return picture;

  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // Copies from the screen, so whatever covers the rectangle is captured too; the raise above is
  // asynchronous and may not have taken effect yet.
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  // The bitmap is deselected before GetDIBits, which must not read a bitmap that is selected into
  // a DC.
  SelectObject(memory, old);

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
  int lines = GetDIBits(memory, bitmap, 0, height, bgra.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // A short read returns an empty picture rather than a half-filled one.
  if (lines != height) return picture;

  picture.width = width;
  picture.height = height;
  picture.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; i++) {
    // 32-bit DIB pixels are stored blue, green, red and unused; they are reordered to RGB.
    picture.rgb[i * 3] = bgra[i * 4 + 2];
    picture.rgb[i * 3 + 1] = bgra[i * 4 + 1];
    picture.rgb[i * 3 + 2] = bgra[i * 4];
  }
  return picture;
}

int DistinctColours(const Picture& picture, int limit) {
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
    colours.insert(static_cast<uint32_t>(picture.rgb[i]) << 16 | picture.rgb[i + 1] << 8 |
                   picture.rgb[i + 2]);
    // Stops at limit, so a busy picture is not scanned whole; Screenshot only checks for at least
    // 16.
    if (static_cast<int>(colours.size()) >= limit) break;
  }
  return static_cast<int>(colours.size());
}

bool WritePng(const std::string& path, const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  std::vector<uint8_t> raw;
  size_t stride = static_cast<size_t>(picture.width) * 3;
  raw.reserve((stride + 1) * picture.height);
  for (int y = 0; y < picture.height; y++) {
    // Each row starts with filter type 0 (none), so row y takes 1 + width*3 bytes.
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), picture.rgb.begin() + y * stride, picture.rgb.begin() + (y + 1) * stride);
  }
  std::vector<uint8_t> header;
  PutBigEndian(&header, static_cast<uint32_t>(picture.width));
  PutBigEndian(&header, static_cast<uint32_t>(picture.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(&png, "IHDR", header);
  PutChunk(&png, "IDAT", ZlibStored(raw));
  PutChunk(&png, "IEND", {});

  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = fwrite(png.data(), 1, png.size(), file) == png.size();
  // fclose is checked too, since buffered bytes may fail to reach the file only at close.
  return fclose(file) == 0 && written;
}
