// A picture of a window as the screen shows it, saved as PNG.
#ifndef DADERI_TESTS_UI_SCREENSHOT_H
#define DADERI_TESTS_UI_SCREENSHOT_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel
};

// Raises the window and copies its rectangle from the screen.
Picture CaptureWindow(HWND window);
// The number of different colours, counted up to the limit.
int DistinctColours(const Picture& picture, int limit = 64);
// An 8-bit RGB PNG; false when the file cannot be written.
bool WritePng(const std::string& path, const Picture& picture);

#endif
