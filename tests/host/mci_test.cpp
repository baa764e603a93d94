// MCI against the system's real devices: a short WAV file and a tiny
// uncompressed AVI written by the tests. Sound plays only with an audio
// output: the tests run with a HOME whose ALSA default device is the null
// device (tests/host/CMakeLists.txt). Notifications arrive through the
// instance's window, so the tests pump this thread's messages between
// script calls until the handler has run.
#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <string>

#include "engine/heap.h"
#include "engine/vosca.h"
#include "tests/host/dialog_answer.h"
#include "tests/host/host_test.h"

namespace {

class MciTest : public HostTest {
 protected:
  void SetUp() override
  {
    HostTest::SetUp();
    writeFile("beep.wav", wave(800));
    run("var path = dir + '\\\\';");
  }

  // 8-bit mono at 8 kHz: `samples` of a square wave (100 ms for 800).
  static std::string wave(uint32_t samples)
  {
    std::string data;
    for (uint32_t i = 0; i < samples; ++i)
      data += (char)((i / 10) % 2 ? 0xA8 : 0x58);
    std::string format = u32(16) + u16(1) + u16(1) + u32(8000) + u32(8000) + u16(1) + u16(8);
    return "RIFF" + u32(4 + 8 + 16 + 8 + samples) + "WAVE" + "fmt " + format + "data" +
           u32(samples) + data;
  }

  // Two frames of 32 x 24 pixels, 24 bits, no compression, ten a second.
  static std::string video()
  {
    const uint32_t width = 32, height = 24, frame = width * height * 3, frames = 2;
    std::string main_header = u32(100000) + u32(frame * 10) + u32(0) + u32(0x10) + u32(frames) +
                              u32(0) + u32(1) + u32(frame) + u32(width) + u32(height) +
                              std::string(16, '\0');
    std::string stream_header = "vidsDIB " + u32(0) + u16(0) + u16(0) + u32(0) + u32(1) +
                                u32(10) + u32(0) + u32(frames) + u32(frame) + u32(0xFFFFFFFF) +
                                u32(0) + u16(0) + u16(0) + u16(width) + u16(height);
    std::string format = u32(40) + u32(width) + u32(height) + u16(1) + u16(24) + u32(0) +
                         u32(frame) + u32(0) + u32(0) + u32(0) + u32(0);
    std::string stream = list("strl", chunk("strh", stream_header) + chunk("strf", format));
    std::string headers = list("hdrl", chunk("avih", main_header) + stream);
    std::string movie, index;
    for (uint32_t i = 0; i < frames; ++i) {
      index += "00db" + u32(0x10) + u32(4 + (uint32_t)movie.size()) + u32(frame);
      movie += chunk("00db", std::string(frame, (char)(i ? 0x40 : 0xC0)));
    }
    std::string body = "AVI " + headers + list("movi", movie) + chunk("idx1", index);
    return "RIFF" + u32((uint32_t)body.size()) + body;
  }

  static std::string u16(uint32_t value) { return std::string{(char)value, (char)(value >> 8)}; }
  static std::string u32(uint32_t value) { return u16(value) + u16(value >> 16); }
  static std::string chunk(const char *id, const std::string &data)
  {
    return id + u32((uint32_t)data.size()) + data + (data.size() % 2 ? std::string(1, '\0') : "");
  }
  static std::string list(const char *type, const std::string &data)
  {
    return chunk("LIST", type + data);
  }

  // Dispatches this thread's messages until the script condition holds.
  bool pumpUntil(const std::string &condition)
  {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 10000) {
      MSG message;
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
      if (run(condition) == "true")
        return true;
      Sleep(10);
    }
    return false;
  }

  void collect() { js_collect(interp_->vm); }
};

TEST_F(MciTest, PlayNotifiesTheHandlerWhenTheSoundEnds)
{
  run("var codes = []; var m = new MCI(); m.fileName = path + 'beep.wav'; m.wait = true;"
      "m.command = 'open';");
  // array elements are evaluated last to first: the queries, which set
  // the error, come first
  ASSERT_EQ(run("[m.error, m.errorMsg, m.deviceID > 0]"), "false,,true");
  EXPECT_EQ(run("[m.length, m.canPlay]"), "100,true");
  // the handler is reachable from the instance only, and survives a
  // collection between the command and its notification
  run("m.wait = false; m.notify = true;"
      "m.onNotify = function (code) { codes[codes.length] = code; };"
      "m.command = 'PLAY';");
  collect();
  EXPECT_TRUE(pumpUntil("codes.length > 0")) << run("[m.error, m.errorMsg]");
  EXPECT_EQ(run("codes.join()"), "1");
  EXPECT_EQ(run("typeof m.onNotify"), "function");
  // a play cut short by another ends superseded or aborted, as the device
  // decides; the second ends normally
  run("codes = []; m.from = 0; m.command = 'play'; m.command = 'play';");
  EXPECT_TRUE(pumpUntil("codes.length >= 2"));
  EXPECT_EQ(run("(codes[0] == 2 || codes[0] == 4) + ',' + codes[1]"), "true,1");
  run("m.command = 'close';");
  EXPECT_EQ(run("[m.error, m.deviceID]"), "false,0");
}

TEST_F(MciTest, PositionsFlagsAndQueries)
{
  run("var m = MCI(); m.fileName = path + 'beep.wav'; m.wait = 1; m.command = 'open';");
  // time format 0 is milliseconds
  EXPECT_EQ(run("[m.timeFormat, m.length, m.position, m.start, m.mode, m.tracks]"),
            "0,100,0,0,525,1");
  run("m.from = 20; m.to = 60; m.command = 'play';");
  EXPECT_EQ(run("[m.error, m.from, m.to]"), "false,20,60");
  EXPECT_EQ(run("m.position"), "60");
  run("m.command = 'prev';");
  EXPECT_EQ(run("[m.error, m.from]"), "false,-1");
  EXPECT_EQ(run("m.position"), "0");
  run("m.command = 'next';");
  EXPECT_EQ(run("m.error"), "false");
  EXPECT_EQ(run("m.position"), "100");
  run("m.from = 5; m.to = 30; m.command = 'seek';");
  EXPECT_EQ(run("[m.error, m.from]"), "false,-1");
  EXPECT_EQ(run("m.position"), "30");
  // samples as the time format
  run("m.timeFormat = 8;");
  EXPECT_EQ(run("[m.error, m.timeFormat, m.length]"), "false,8,800");
  run("m.timeFormat = 12345;");
  EXPECT_EQ(run("m.error"), "true");
  EXPECT_EQ(run("m.timeFormat"), "8");
  run("m.channel = 1;");
  EXPECT_EQ(run("m.channel"), "1");
  EXPECT_EQ(run("[m.canRecord, m.canStep, m.canEject]"), "true,false,false");
}

TEST_F(MciTest, AliasesCountEveryOpenOfTheClass)
{
  run("var a = new MCI(), b = new MCI(); a.fileName = b.fileName = path + 'beep.wav';"
      "a.command = 'open'; b.command = 'open';");
  EXPECT_EQ(run("[a.error, b.error, a.deviceID != b.deviceID]"), "false,false,true");
  EXPECT_EQ(run("MCI.sendCmdString('status _Vosca_MCI_0 length') + ' ' +"
                "MCI.sendCmdString('status _Vosca_MCI_1 length')"),
            "100 100");
  // a failed open uses up its number too
  run("var c = new MCI(); c.fileName = path + 'missing.wav'; c.command = 'open';"
      "c.fileName = path + 'beep.wav'; c.command = 'open';");
  EXPECT_EQ(run("MCI.sendCmdString('status _Vosca_MCI_3 length')"), "100");
}

TEST_F(MciTest, CommandsOnAClosedDeviceOnlySetTheError)
{
  const char *commands[] = {"close", "play", "record", "pause", "stop", "resume", "step", "back",
                            "prev", "next", "seek", "eject", "save", "update", "where"};
  run("var m = new MCI();");
  for (const char *command : commands) {
    EXPECT_EQ(run(std::string("m.command = '") + command + "'; [m.error, m.deviceID]"),
              "true,0")
      << command;
  }
  EXPECT_EQ(run("[m.length, m.canPlay, m.error, m.errorMsg.length > 0]"), "0,false,true,true");
  // a name that is no command leaves the error as it was
  run("m.fileName = path + 'beep.wav'; m.command = 'open'; m.command = 'bogus';");
  EXPECT_EQ(run("m.error"), "false");
}

// The video device draws into the instance window, placed where the script
// asked; "where" gives the source size.
TEST_F(MciTest, VideoOpensInTheInstanceWindow)
{
  writeFile("tiny.avi", video());
  run("var v = new MCI(); v.fileName = path + 'tiny.avi'; v.left = 10; v.top = 20;"
      "v.width = 64.9; v.height = 48; v.wait = true; v.command = 'open';");
  ASSERT_EQ(run("[v.error, v.errorMsg]"), "false,");
  EXPECT_EQ(run("[v.canStep, v.length]"), "true,2");
  HWND window = processWindow("Norvik_Playback_Window");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(windowText(window), "Playback");
  RECT placed;
  GetWindowRect(window, &placed);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(std::to_string(placed.left) + "," + std::to_string(placed.top) + "," +
              std::to_string(placed.right - placed.left) + "," +
              std::to_string(placed.bottom - placed.top),
            "10,20,64,48");
  run("v.command = 'where';");
  EXPECT_EQ(run("[v.error, v.width, v.height]"), "false,32,24");
  run("v.from = 0; v.frames = 1; v.command = 'step';");
  EXPECT_EQ(run("[v.error, v.from]"), "false,-1");
  EXPECT_EQ(run("v.position"), "1");
  run("v.command = 'back';");
  EXPECT_EQ(run("v.error"), "false");
  EXPECT_EQ(run("v.position"), "0");
  // each update gives its device context back: the window's next context
  // is the one it had before
  HDC before = GetDC(window);
  ReleaseDC(window, before);
  run("for (var i = 0; i < 100; i++) v.command = 'update';");
  EXPECT_EQ(run("v.error"), "false");
  HDC after = GetDC(window);
  ReleaseDC(window, after);
  EXPECT_EQ(after, before);
  run("v.command = 'close';");
  EXPECT_EQ(run("v.deviceID"), "0");
  EXPECT_FALSE(IsWindowVisible(window));
}

// With a program's main window the instance window is its hidden child;
// without one (the vosca tool) a hidden top-level window.
TEST_F(MciTest, TheInstanceWindowIsAChildOfTheMainWindow)
{
  MainWindow main(interp_);
  ASSERT_NE(main.handle, nullptr);
  run("var child = new MCI();");
  HWND window = FindWindowExA(main.handle, nullptr, "Norvik_Playback_Window", "Playback");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & (WS_CHILD | WS_POPUP), WS_CHILD);
  // the instance's window goes with it
  run("child = null;");
  collect();
  EXPECT_FALSE(IsWindow(window));
}

// An interpreter destroyed while its device plays closes the device.
TEST_F(MciTest, DestroyingTheInterpreterClosesTheDevice)
{
  run("var m = new MCI(); m.fileName = path + 'beep.wav'; m.notify = true;"
      "m.onNotify = function (code) {}; m.command = 'open'; m.command = 'play';");
  newInterp();
  // the new interpreter counts from 0 again: the alias is free
  run("var m = new MCI(); m.fileName = dir + '\\\\beep.wav'; m.command = 'open';");
  EXPECT_EQ(run("[m.error, m.errorMsg]"), "false,");
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageA(&message);
}

}  // namespace
