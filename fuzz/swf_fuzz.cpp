// libFuzzer entry for the movie reader, the player and the action
// interpreter: any input is loaded as a movie, played for a few frames,
// clicked, queried and drawn.
#include "player/swf_player.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CSwfPlayer player;
    player.onFsCommand = [](const std::string&, const std::string&) {};
    player.onGetUrl = [](const std::string&, const std::string&) {};
    if (!player.Load(data, size)) return 0;
    CSwfSurface surface;
    surface.Resize(32, 24);
    player.SetViewport(32, 24, int32_t(size % 4));
    for (int frame = 0; frame < 3; ++frame) {
        player.Tick();
        player.MouseDown(16, 12);
        player.MouseUp(16, 12);
    }
    std::string value;
    player.GetVariable("/a:b", value);
    player.TGotoLabel("/", "x");
    player.Render(surface, -1);
    return 0;
}
