// Helpers shared by the test executables of every subsystem: fixture paths,
// servers started by the harness, running Linux tools from a test under wine,
// and screenshots of the X display read back as pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vosca_test {

// Path of a file below tests/fixtures, usable with this process's file API
// (a Z: drive path under wine).
std::string fixturePath(const std::string &relative);

// Port of the server that tests/harness/with-server started for this test
// (environment variable VOSCA_TEST_<KIND>_PORT), or 0 when there is none.
int serverPort(const std::string &kind);

// Runs a program of the Linux host with its arguments (Unix paths) and waits;
// under wine the program is started through wine's Unix process support.
// Returns its exit code, or -1 when it could not be started.
int runHostProgram(const std::vector<std::string> &argv);

// Translates a path of this process into the host's Unix form.
std::string hostPath(const std::string &path);

// A path of the Linux host (the build tree, the harness's folders) as this
// process names it: on drive Z: with backslashes under wine, unchanged
// natively.
std::string windowsPath(const std::string &unixPath);

// A decoded 8-bit RGBA picture.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  // 0xRRGGBB of a pixel.
  uint32_t rgb(int x, int y) const;
};

// Reads a non-interlaced 8-bit grey, RGB or RGBA PNG. Returns false with a
// message in *error on anything else or on damaged data.
bool readPng(const std::string &path, Picture *picture, std::string *error);

// Takes a screenshot of the whole X display into a PNG file (tests/harness/screenshot).
bool screenshot(const std::string &pngPath);

}  // namespace vosca_test
