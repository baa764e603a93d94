/*
 * Supports the test executables by finding fixtures and harness ports through environment
 * variables, translating paths between wine's Z: drive and the Unix host, running host programs,
 * and decoding PNG screenshots. Under _WIN32 a host program runs through /bin/sh from a temporary
 * script, and its exit status comes back through a marker file that is polled. Natively the
 * program is spawned and waited on directly. readPng walks the PNG chunks, inflates the joined
 * IDAT data with zlib and undoes each row's filter into Picture's RGBA buffer, which Picture::rgb
 * then reads.
 */
#include "tests/support/test_support.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
extern char **environ;
#endif

namespace vosca_test {

namespace {

std::string fromEnvironment(const char *name) {
  const char *value = std::getenv(name);
  // An unset variable reads as an empty string, which callers treat as not given.
  return value ? value : "";
}

// Under wine the Unix root is drive Z:.
std::string localPath(const std::string &unixPath) {
#ifdef _WIN32
  // Only absolute Unix paths are moved onto drive Z:, e.g. "/tmp/a.png" becomes "Z:/tmp/a.png";
  // relative paths pass unchanged.
  if (!unixPath.empty() && unixPath[0] == '/') return "Z:" + unixPath;
#endif
  return unixPath;
}

std::string sourceDir() {
  std::string dir = fromEnvironment("VOSCA_SOURCE_DIR");
  // The environment variable wins over the source folder compiled in through the VOSCA_SOURCE_DIR
  // macro.
  return dir.empty() ? VOSCA_SOURCE_DIR : dir;
}

uint32_t readBigEndian32(const uint8_t *p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// PNG Paeth predictor: picks whichever of left, up and up-left is closest to left + up - up-left,
// preferring left, then up, on ties. For a=10, b=20, c=15, p is 15 and c wins with distance 0.
int paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

std::string fixturePath(const std::string &relative) {
  std::string root = fromEnvironment("VOSCA_FIXTURES");
  // Without VOSCA_FIXTURES the fixtures are taken from tests/fixtures below the source folder.
  if (root.empty()) root = sourceDir() + "/tests/fixtures";
  return localPath(root + "/" + relative);
}

int serverPort(const std::string &kind) {
  std::string name = "VOSCA_TEST_";
  // ASCII lower-case letters are upper-cased, so kind "http" reads VOSCA_TEST_HTTP_PORT; atoi
  // turns an unset or non-numeric value into 0.
  for (char c : kind) name += char(c >= 'a' && c <= 'z' ? c - 32 : c);
  name += "_PORT";
  return std::atoi(fromEnvironment(name.c_str()).c_str());
}

std::string hostPath(const std::string &path) {
#ifdef _WIN32
  // A Z: path already names the Unix root, so the drive is dropped and backslashes become slashes:
  // "Z:\tmp\a" becomes "/tmp/a".
  if (path.size() >= 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') {
    std::string unixPath = path.substr(2);
    for (char &c : unixPath) if (c == '\\') c = '/';
    return unixPath;
  }
  char full[MAX_PATH];
  if (GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr)) {
    // Other drives: ask wine where the drive lives through its dosdevices link.
    std::string text = full;
    for (char &c : text) if (c == '\\') c = '/';
    const char *prefix = std::getenv("WINEPREFIX");
    if (prefix && text.size() >= 2 && text[1] == ':') {
      // OR-ing 0x20 lower-cases an ASCII drive letter, so C:\x maps to
      // $WINEPREFIX/dosdevices/c:/x.
      char drive = char(text[0] | 0x20);
      return std::string(prefix) + "/dosdevices/" + drive + ":" + text.substr(2);
    }
    // Without WINEPREFIX the full Windows path is returned with forward slashes.
    return text;
  }
#endif
  return path;
}

std::string windowsPath(const std::string &unixPath) {
  std::string path = localPath(unixPath);
#ifdef _WIN32
  // "/a/b" ends as "Z:\a\b" under wine.
  for (char &c : path)
    if (c == '/') c = '\\';
#endif
  return path;
}

int runHostProgram(const std::vector<std::string> &argv) {
  if (argv.empty()) return -1;
#ifdef _WIN32
  // Wine starts a Unix program given by its Unix path but hands back no
  // handle to wait on, so the program runs inside a small shell script that
  // records its exit status in a marker file when it ends.
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  // The process id plus this per-call counter keep script and marker names apart between
  // concurrent test processes and between repeated calls.
  static unsigned counter = 0;
  std::string base = std::string(folder) + "vosca-host-" + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(++counter);
  std::string script = base + ".sh", marker = base + ".status";
  auto quoted = [](const std::string &text) {
    std::string out = "'";
    // Each argument is wrapped in single quotes and every embedded quote becomes '\'' so the shell
    // takes it literally: it's is passed as 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  std::string command;
  for (const std::string &arg : argv) command += quoted(arg) + " ";
  {
    std::ofstream out(script, std::ios::binary);
    // Standard input comes from /dev/null; the status is written to a .part file and then renamed,
    // so the polling loop never reads a half-written number.
    out << command << "</dev/null\necho $? >" << quoted(hostPath(marker) + ".part") << " && mv "
        << quoted(hostPath(marker) + ".part") << " " << quoted(hostPath(marker)) << "\n";
  }
  std::string commandLine = "/bin/sh " + hostPath(script);
  std::vector<char> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // A stale marker from an earlier run would be read as this run's status, so it is removed before
  // starting.
  DeleteFileA(marker.c_str());
  if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    DeleteFileA(script.c_str());
    return -1;
  }
  int status = -1;
  // Polls every 20 ms for at most 120000 ms, two minutes; if no marker appears in time, status
  // stays -1.
  for (int waited = 0; waited < 120000; waited += 20) {
    std::ifstream in(marker);
    if (in >> status) break;
    Sleep(20);
  }
  DeleteFileA(marker.c_str());
  DeleteFileA(script.c_str());
  return status;
#else
  std::vector<char *> args;
  for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  // args[0] is used as a path, not looked up on PATH; argv's strings outlive the call, so pointing
  // at their buffers is enough.
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  // A program ended by a signal reports -1, the same as one that could not be started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

bool screenshot(const std::string &pngPath) {
  // The PNG path is given in host form because the screenshot tool is a Unix program; only exit
  // code 0 counts as success.
  return runHostProgram({sourceDir() + "/tests/harness/screenshot", hostPath(pngPath)}) == 0;
}

uint32_t Picture::rgb(int x, int y) const {
  // Pixels are four bytes each, row after row; the alpha byte is left out of the result.
  const uint8_t *p = &rgba[(size_t(y) * width + x) * 4];
  return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

bool readPng(const std::string &path, Picture *picture, std::string *error) {
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  static const uint8_t signature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
  if (data.size() < 8 || std::memcmp(data.data(), signature, 8) != 0) {
    *error = "not a PNG file: " + path;
    return false;
  }
  uint32_t width = 0, height = 0;
  int depth = 0, colourType = -1, interlace = 0;
  std::vector<uint8_t> compressed;
  // Each chunk is a 4-byte length, a 4-byte type, the body and a 4-byte CRC, hence the 12; the CRC
  // is not checked. A chunk whose length runs past the data ends the walk.
  for (size_t at = 8; at + 12 <= data.size();) {
    uint32_t length = readBigEndian32(&data[at]);
    if (length > data.size() - at - 12) break;
    const uint8_t *type = &data[at + 4], *body = &data[at + 8];
    if (!std::memcmp(type, "IHDR", 4) && length >= 13) {
      width = readBigEndian32(body);
      height = readBigEndian32(body + 4);
      depth = body[8];
      colourType = body[9];
      interlace = body[12];
    } else if (!std::memcmp(type, "IDAT", 4)) {
      // IDAT bodies are concatenated because together they form one zlib stream.
      compressed.insert(compressed.end(), body, body + length);
    } else if (!std::memcmp(type, "IEND", 4)) {
      break;
    }
    at += 12 + size_t(length);
  }
  int channels = colourType == 0 ? 1 : colourType == 2 ? 3 : colourType == 6 ? 4 : 0;
  // Only non-interlaced 8-bit grey (type 0), RGB (2) and RGBA (6) up to 16384 pixels a side are
  // decoded; a file without IHDR also fails here because width stays 0.
  if (!channels || depth != 8 || interlace || !width || !height || width > 16384 || height > 16384) {
    *error = "unsupported PNG layout in " + path;
    return false;
  }
  size_t stride = size_t(width) * channels;
  // Every row starts with one filter byte: 100 RGB pixels give a stride of 300 and rows of 301
  // bytes. The inflated data must fill this exactly.
  std::vector<uint8_t> raw((stride + 1) * height);
  uLongf rawSize = uLongf(raw.size());
  if (uncompress(raw.data(), &rawSize, compressed.data(), uLong(compressed.size())) != Z_OK ||
      rawSize != raw.size()) {
    *error = "damaged PNG data in " + path;
    return false;
  }
  // previous starts as zeros so the first row's up and up-left samples are 0.
  std::vector<uint8_t> previous(stride, 0), line(stride);
  picture->width = int(width);
  picture->height = int(height);
  // Pre-filling with 255 leaves grey and RGB pictures fully opaque, since only their colour bytes
  // are copied in.
  picture->rgba.assign(size_t(width) * height * 4, 255);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t *in = &raw[y * (stride + 1)];
    int filter = in[0];
    for (size_t i = 0; i < stride; ++i) {
      // left and up-left are the same channel of the pixel before, one whole pixel (channels
      // bytes) back, and are 0 at the start of a row.
      int left = i >= size_t(channels) ? line[i - channels] : 0;
      int up = previous[i];
      int upLeft = i >= size_t(channels) ? previous[i - channels] : 0;
      int predictor = filter == 1 ? left : filter == 2 ? up : filter == 3 ? (left + up) / 2
                    : filter == 4 ? paeth(left, up, upLeft) : 0;
      // The uint8_t cast makes the sum wrap modulo 256, which reverses the filter's subtraction.
      line[i] = uint8_t(in[1 + i] + predictor);
    }
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t *out = &picture->rgba[(size_t(y) * width + x) * 4];
      const uint8_t *pixel = &line[size_t(x) * channels];
      if (channels == 1) out[0] = out[1] = out[2] = pixel[0];
      else std::memcpy(out, pixel, size_t(channels));
    }
    // The decoded row becomes the previous row for the next pass; the old buffer is then
    // overwritten.
    previous.swap(line);
  }
  return true;
}

}  // namespace vosca_test
