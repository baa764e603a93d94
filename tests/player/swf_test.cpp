// The portable player: reading movies, drawing, timelines, sprites,
// buttons, actions and the limits that keep damaged movies harmless.
#include "tests/player/player_movies.h"

#include "player/swf_player.h"
#include "player/swf_reader.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Keeps only the low 24 bits of the surface pixel, which the tests write as 0xRRGGBB, so whatever
// the top byte holds never takes part in a comparison.
uint32_t Rgb(const CSwfSurface& s, int32_t x, int32_t y) {
    return s.At(x, y) & 0xFFFFFFu;
}

// Compares each of the three colour bytes on its own, so blended or smoothed pixels still match.
// For example, 0x1A32CB against 0x1933CC passes at the default tolerance of 2, because each byte
// differs by only 1.
bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
    for (int shift = 0; shift < 24; shift += 8) {
        int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

// Appends every fscommand pair in the order the player sends them. The lambda captures this, so
// the Recorder must stay alive for as long as the player can call onFsCommand.
struct Recorder {
    std::vector<std::pair<std::string, std::string>> commands;
    void Attach(CSwfPlayer& p) {
        p.onFsCommand = [this](const std::string& c, const std::string& a) { commands.push_back({c, a}); };
    }
};

// Sizes the surface before rendering and sets the viewport on every call, so a new mode or size
// always takes effect. A background of -1 draws the movie's own colour, as the SwfRender tests
// show.
CSwfSurface Draw(CSwfPlayer& p, int32_t w, int32_t h, int32_t mode, int32_t background = -1) {
    CSwfSurface s;
    s.Resize(w, h);
    p.SetViewport(w, h, mode);
    p.Render(s, background);
    return s;
}

// Returns the sentinel "<unset>" so that a missing variable can be told apart from one set to the
// empty string.
std::string Var(CSwfPlayer& p, const std::string& name) {
    std::string v;
    if (!p.GetVariable(name, v)) return "<unset>";
    return v;
}

TEST(SwfReader, HeaderStylesAndEdges) {
    SwfMovie m;
    std::vector<uint8_t> bytes = ReadMovieBytes("shapes.swf");
    ASSERT_TRUE(SwfReadMovie(bytes.data(), bytes.size(), m));
    EXPECT_EQ(m.version, 6);
    EXPECT_FALSE(m.compressed);
    EXPECT_EQ(m.WidthPixels(), 100);
    EXPECT_EQ(m.HeightPixels(), 80);
    EXPECT_DOUBLE_EQ(m.frameRate, 12);
    EXPECT_EQ(m.backgroundColor, 0x336699);
    EXPECT_TRUE(m.complete);
    ASSERT_EQ(m.shapes.size(), 5u);
    // Fill colours keep alpha in the top byte, so 0xFF here marks an opaque red.
    EXPECT_EQ(m.shapes[0].fills.at(0), 0xFFFF0000u);
    EXPECT_EQ(m.shapes[3].fills.at(0), 0x800000FFu);  // alpha from the third shape kind
    EXPECT_EQ(m.shapes[2].lines.at(0).width, 80);
    bool curved = false;
    // The ellipse shape must hold at least one curved edge, not only straight ones.
    for (const SwfEdge& e : m.shapes[1].edges) curved = curved || e.curved;
    EXPECT_TRUE(curved);
    ASSERT_EQ(m.root.frames.size(), 1u);
    EXPECT_EQ(m.root.frames[0].controls.size(), 5u);

    // The second movie is read through the compressed path.
    SwfMovie packed;
    bytes = ReadMovieBytes("navigation.swf");
    ASSERT_TRUE(SwfReadMovie(bytes.data(), bytes.size(), packed));
    EXPECT_TRUE(packed.compressed);
    EXPECT_EQ(packed.root.frames.size(), 3u);
    EXPECT_EQ(packed.root.frames[1].label, "middle");
}

TEST(SwfReader, RejectsWhatIsNoMovie) {
    SwfMovie m;
    const uint8_t text[] = "GIF89a....";
    EXPECT_FALSE(SwfReadMovie(text, sizeof text, m));
    // Three bytes are shorter than any header, so this fails even before the signature is looked
    // at.
    EXPECT_FALSE(SwfReadMovie(text, 3, m));
    CSwfPlayer p;
    EXPECT_FALSE(p.Load(text, sizeof text));
    EXPECT_FALSE(p.Loaded());
    // A path that cannot be opened is refused in the same way as bad bytes.
    EXPECT_FALSE(p.LoadFile(MoviePath("no-such-movie.swf")));
}

TEST(SwfRender, ShapesAtChosenPixels) {
    CSwfPlayer p;
    ASSERT_TRUE(p.LoadFile(MoviePath("shapes.swf")));
    CSwfSurface s = Draw(p, 100, 80, 2);
    const struct {
        int32_t x, y;
        uint32_t rgb;
        const char* what;
    } cases[] = {
        {5, 5, 0x336699, "background"},
        {20, 15, 0xFF0000, "rectangle"},
        {39, 29, 0xFF0000, "rectangle's last pixel"},
        {40, 30, 0x336699, "just outside the rectangle"},
        {70, 40, 0x00FF00, "ellipse centre"},
        {70, 27, 0x00FF00, "inside the curved top"},
        {57, 27, 0x336699, "outside the curved corner"},
        {25, 50, 0x000000, "stroke"},
        {95, 5, 0xFFFF00, "placed with a matrix"},
        {50, 70, 0x1933CC, "translucent fill over the background"},
    };
    // The alpha blend case, worked through: 0x80 alpha over 0x336699 gives red 51×0.498≈25 (0x19),
    // green 102×0.498≈51 (0x33) and blue 255×0.502+153×0.498≈204 (0xCC). Near allows for the
    // rounding.
    for (const auto& c : cases) EXPECT_TRUE(Near(Rgb(s, c.x, c.y), c.rgb)) << c.what << ": " << std::hex << Rgb(s, c.x, c.y);
    // An explicit background replaces the movie's colour only where nothing is drawn; the
    // rectangle stays red.
    CSwfSurface green = Draw(p, 100, 80, 2, 0x00FF00);
    EXPECT_EQ(Rgb(green, 5, 5), 0x00FF00u);
    EXPECT_EQ(Rgb(green, 20, 15), 0xFF0000u);
}

TEST(SwfRender, LayoutOfEachScaleMode) {
    const struct {
        int32_t mode;
        double cw, ch, sx, sy, dx, dy;
    } cases[] = {
        {0, 1100, 400, 1, 1, 275, 0},
        {1, 1100, 400, 2, 2, 0, -200},
        {2, 1100, 400, 2, 1, 0, 0},
        {3, 1100, 400, 1, 1, 275, 0},
        {0, 275, 400, 0.5, 0.5, 0, 100},
        {3, 300, 300, 1, 1, -125, -50},
        {0, 333, 333, 333.0 / 550, 242.0 / 400, 0, 45},
    };
    for (const auto& c : cases) {
        // Worked for a 550 x 400 movie. In mode 1 with 1100 x 400 the scale is the larger of 2 and
        // 1, so the movie is 1100 x 800 and offsetY = (400-800)/2 = -200. In mode 0 at 333 x 333
        // the scaled height rounds to 242 pixels, so scaleY = 242/400 and the offset (333-242)/2 =
        // 45.5 becomes 45.
        SwfLayout l = SwfComputeLayout(c.mode, c.cw, c.ch, 550, 400);
        EXPECT_DOUBLE_EQ(l.scaleX, c.sx) << c.mode << " " << c.cw;
        EXPECT_DOUBLE_EQ(l.scaleY, c.sy) << c.mode << " " << c.cw;
        EXPECT_DOUBLE_EQ(l.offsetX, c.dx) << c.mode << " " << c.cw;
        EXPECT_DOUBLE_EQ(l.offsetY, c.dy) << c.mode << " " << c.cw;
    }
}

TEST(SwfRender, ScaleModesMoveTheMovie) {
    CSwfPlayer p;
    ASSERT_TRUE(p.LoadFile(MoviePath("shapes.swf")));
    // The red rectangle covers movie pixels x 10..40, y 10..30 of 100 x 80.
    const struct {
        int32_t mode, x, y;
        uint32_t rgb;
    } cases[] = {
        {0, 20, 15, 0x336699}, {0, 70, 15, 0xFF0000},   // centred, letterbox left and right
        {3, 20, 15, 0x336699}, {3, 70, 15, 0xFF0000},   // unscaled, centred
        {2, 25, 15, 0xFF0000}, {2, 85, 15, 0x336699},   // stretched to 200 wide
        {1, 30, 5, 0xFF0000},  {1, 30, 25, 0x336699},   // doubled, cut at top and bottom
    };
    for (const auto& c : cases) {
        // The movie is 100 x 80 on a 200 x 80 surface. Mode 0 shifts it right by 50, so the
        // rectangle covers 60..90. Mode 2 doubles x to 20..80. Mode 1 doubles both axes and shifts
        // up by 40, so y 10..30 becomes -20..20. The letterbox areas show the movie's background
        // colour.
        CSwfSurface s = Draw(p, 200, 80, c.mode);
        EXPECT_EQ(Rgb(s, c.x, c.y), c.rgb) << "mode " << c.mode << " at " << c.x << "," << c.y;
    }
}

TEST(SwfRender, ZoomPanAndZoomRect) {
    CSwfPlayer p;
    ASSERT_TRUE(p.LoadFile(MoviePath("shapes.swf")));
    // Relative percentages and absolute steps both zoom around the centre.
    for (int32_t factor : {50, 1}) {
        // Zoom(0) brings back the whole frame before each factor, so the two runs start from the
        // same view.
        p.Zoom(0);
        p.Zoom(factor);  // half the view: everything twice as large
        CSwfSurface s = Draw(p, 100, 80, 2);
        // The half-size view covers movie x 25..75 and y 20..60, so pixel 15 maps to 25 + 15/2 =
        // 32.5 and pixel 5 maps to 20 + 5/2 = 22.5, which lies inside the rectangle.
        EXPECT_EQ(Rgb(s, 15, 5), 0xFF0000u) << factor;  // movie (32.5, 22.5)
    }
    // A factor of 200 doubles the half-size view back to the whole 100 x 80 frame.
    p.Zoom(200);
    CSwfSurface s = Draw(p, 100, 80, 2);
    EXPECT_EQ(Rgb(s, 15, 5), 0x336699u);  // back to the whole frame
    EXPECT_EQ(Rgb(s, 20, 15), 0xFF0000u);
    p.Zoom(-1);  // one step out: the frame at half size in the middle
    s = Draw(p, 100, 80, 2);
    // The view is now 200 x 160 around the centre, so pixel 35 maps to 35×2-50 = 20 and pixel 27
    // maps to 27×2-40 = 14.
    EXPECT_EQ(Rgb(s, 35, 27), 0xFF0000u);  // movie (20, 14)
    EXPECT_EQ(Rgb(s, 5, 5), 0x336699u);
    p.Zoom(-50);  // no negative percentages: nothing changes
    EXPECT_EQ(Rgb(Draw(p, 100, 80, 2), 35, 27), 0xFF0000u);
    p.Zoom(0);
    s = Draw(p, 100, 80, 2);
    EXPECT_EQ(Rgb(s, 15, 5), 0x336699u);
    // The rectangle is left, top, right, bottom in twips, at 20 per pixel, so it fills the surface
    // with the red rectangle.
    ASSERT_TRUE(p.SetZoomRect(200, 200, 800, 600));  // twips: movie pixels 10..40, 10..30
    s = Draw(p, 100, 80, 2);
    EXPECT_EQ(Rgb(s, 1, 1), 0xFF0000u);
    EXPECT_EQ(Rgb(s, 98, 78), 0xFF0000u);
    // A rectangle whose right edge lies left of its left edge is refused.
    EXPECT_FALSE(p.SetZoomRect(10, 10, 5, 20));
    // The 30-pixel-wide view moves from 10..40 to -20..10, so pixel 98 maps to about -20 + 98×0.3
    // ≈ 9.4, which is outside the rectangle.
    p.Pan(-100, 0, 1);  // one view width to the left: 0..10 is background then
    s = Draw(p, 100, 80, 2);
    EXPECT_EQ(Rgb(s, 98, 40), 0x336699u);
}

TEST(SwfTimeline, FramesLabelsAndNavigation) {
    CSwfPlayer p;
    Recorder rec;
    rec.Attach(p);
    ASSERT_TRUE(p.LoadFile(MoviePath("navigation.swf")));
    EXPECT_EQ(p.TotalFrames(), 3);
    EXPECT_EQ(p.CurrentFrame(), 0);
    // Loading already runs frame 0's actions, which bump "entered".
    EXPECT_EQ(Var(p, "entered"), "1");
    EXPECT_EQ(Rgb(Draw(p, 10, 10, 2), 5, 5), 0xFF0000u);
    p.Tick();
    EXPECT_EQ(p.CurrentFrame(), 1);
    EXPECT_EQ(Var(p, "entered"), "2");
    EXPECT_EQ(Rgb(Draw(p, 10, 10, 2), 5, 5), 0x00FF00u);
    p.Tick();
    EXPECT_EQ(p.CurrentFrame(), 2);
    // Frame 2's actions stop the timeline and send exactly one fscommand.
    EXPECT_FALSE(p.IsPlaying());
    ASSERT_EQ(rec.commands.size(), 1u);
    EXPECT_EQ(rec.commands[0], std::make_pair(std::string("done"), std::string("last")));
    // A stopped timeline stays put on Tick.
    p.Tick();
    EXPECT_EQ(p.CurrentFrame(), 2);

    std::string label;
    ASSERT_TRUE(p.TCurrentLabel("/", label));
    EXPECT_EQ(label, "last");
    ASSERT_TRUE(p.TGotoLabel("/", "MIDDLE"));  // labels match without regard to case
    EXPECT_EQ(p.CurrentFrame(), 1);
    // Going to a frame runs its actions again, so the count rises to 3.
    EXPECT_EQ(Var(p, "entered"), "3");
    EXPECT_FALSE(p.TGotoLabel("/", "nowhere"));
    p.Back();
    EXPECT_EQ(p.CurrentFrame(), 0);
    EXPECT_EQ(Rgb(Draw(p, 10, 10, 2), 5, 5), 0xFF0000u);  // going back rebuilds the display list
    p.Forward();
    EXPECT_EQ(p.CurrentFrame(), 1);
    // Forward moves one frame and leaves the player stopped.
    EXPECT_FALSE(p.IsPlaying());
    // A frame number past the end lands on the last frame.
    p.GotoFrame(99);
    EXPECT_EQ(p.CurrentFrame(), 2);
    p.Rewind();
    EXPECT_EQ(p.CurrentFrame(), 0);
    p.Play();
    EXPECT_TRUE(p.IsPlaying());
}

TEST(SwfTimeline, ReportsWhenThePictureMayHaveChanged) {
    CSwfPlayer still;
    ASSERT_TRUE(still.LoadFile(MoviePath("shapes.swf")));
    // TakeChanged returns the flag and clears it; the first call after loading reports the new
    // movie.
    EXPECT_TRUE(still.TakeChanged());
    still.Tick();
    EXPECT_FALSE(still.TakeChanged());  // one frame, nothing moves

    CSwfPlayer buttons;
    ASSERT_TRUE(buttons.LoadFile(MoviePath("buttons.swf")));
    buttons.SetViewport(200, 100, 3);
    // This clears whatever the viewport change set, so the next check sees only the mouse move.
    buttons.TakeChanged();
    buttons.MouseMove(20, 30);
    EXPECT_TRUE(buttons.TakeChanged());  // the button shows its over state
    buttons.MouseMove(21, 31);
    // Moving within the same button state changes nothing that is drawn.
    EXPECT_FALSE(buttons.TakeChanged());
    buttons.Tick();
    EXPECT_FALSE(buttons.TakeChanged());

    CSwfPlayer playing;
    ASSERT_TRUE(playing.LoadFile(MoviePath("navigation.swf")));
    playing.TakeChanged();
    playing.Tick();
    EXPECT_TRUE(playing.TakeChanged());
    // Stepping back changes the frame, so the picture counts as changed even while stopped.
    playing.Back();
    EXPECT_TRUE(playing.TakeChanged());
}

TEST(SwfTimeline, LoopDecidesWhatFollowsTheLastFrame) {
    for (bool loop : {true, false}) {
        CSwfPlayer p;
        p.loop = loop;
        ASSERT_TRUE(p.LoadFile(MoviePath("counter.swf")));
        p.Tick();
        p.Tick();
        // Counting entries: load gives n=1, the first tick n=2, and with loop the second tick
        // wraps to frame 0 for n=3. Without loop the second tick stops at the last frame and
        // enters nothing.
        EXPECT_EQ(p.CurrentFrame(), loop ? 0 : 1) << loop;
        EXPECT_EQ(p.IsPlaying(), loop);
        EXPECT_EQ(Var(p, "n"), loop ? "3" : "2");  // version 5 arithmetic: undefined counts as 0
    }
}

TEST(SwfSprites, OwnTimelinesVariablesAndTargets) {
    CSwfPlayer p;
    ASSERT_TRUE(p.LoadFile(MoviePath("sprites.swf")));
    int32_t frame = -1;
    // Slash paths, and dot paths with _root further down, name the same sprite.
    ASSERT_TRUE(p.TCurrentFrame("/clip", frame));
    EXPECT_EQ(frame, 0);
    EXPECT_EQ(Var(p, "/clip:inner"), "one");
    CSwfSurface s = Draw(p, 200, 100, 3);
    EXPECT_EQ(Rgb(s, 110, 30), 0xFF0000u);
    p.Tick();  // the main timeline is stopped; the sprite plays on to its stop
    EXPECT_EQ(p.CurrentFrame(), 0);
    ASSERT_TRUE(p.TCurrentFrame("_root.clip", frame));
    EXPECT_EQ(frame, 1);
    EXPECT_EQ(Var(p, "clip.inner"), "two");
    EXPECT_EQ(Rgb(Draw(p, 200, 100, 3), 110, 30), 0x00FF00u);
    EXPECT_EQ(Var(p, "score"), "12");
    EXPECT_EQ(Var(p, "/clip:outer"), "7");
    EXPECT_EQ(Var(p, "nothing"), "<unset>");
    // Only the prefix of $version is fixed; the rest is not checked.
    EXPECT_EQ(Var(p, "$version").substr(0, 6), "WIN 8,");

    EXPECT_TRUE(p.SetVariable("_root.clip.inner", "three"));
    EXPECT_EQ(Var(p, "/clip:inner"), "three");
    // Setting a variable fails when its target clip does not exist.
    EXPECT_FALSE(p.SetVariable("/missing:x", "1"));

    // A goto on the sprite runs that frame's actions again, so "inner" goes back to "one".
    ASSERT_TRUE(p.TGotoFrame("/clip", 0));
    EXPECT_EQ(Var(p, "/clip:inner"), "one");
    std::string label;
    ASSERT_TRUE(p.TCurrentLabel("/clip", label));
    EXPECT_EQ(label, "red");
    // A stopped sprite does not advance on Tick, even though ticks keep coming.
    EXPECT_TRUE(p.TStopPlay("/clip"));
    p.Tick();
    ASSERT_TRUE(p.TCurrentFrame("/clip", frame));
    EXPECT_EQ(frame, 0);
    EXPECT_TRUE(p.TPlay("/clip"));
    p.Tick();
    ASSERT_TRUE(p.TCurrentFrame("/clip", frame));
    EXPECT_EQ(frame, 1);

    std::string x;
    // Properties are read as strings; _x comes back in pixels.
    ASSERT_TRUE(p.TGetProperty("/clip", PropX, x));
    EXPECT_EQ(x, "100");
    ASSERT_TRUE(p.TGetProperty("/clip", PropName, x));
    EXPECT_EQ(x, "clip");
    ASSERT_TRUE(p.TGetProperty("/clip", PropTarget, x));
    EXPECT_EQ(x, "/clip");
    double width = 0;
    ASSERT_TRUE(p.TGetPropertyNum("/clip", PropWidth, width));
    EXPECT_DOUBLE_EQ(width, 50);
    // The clip was drawn at x 100, so pixel 110 moves to pixel 10 when _x becomes 0.
    ASSERT_TRUE(p.TSetPropertyNum("/clip", PropX, 0));
    EXPECT_EQ(Rgb(Draw(p, 200, 100, 3), 10, 30), 0x00FF00u);
    ASSERT_TRUE(p.TSetProperty("/clip", PropVisible, "0"));
    EXPECT_EQ(Rgb(Draw(p, 200, 100, 3), 10, 30), 0xFFFFFFu);  // no background tag: white

    ASSERT_TRUE(p.TCallFrame("/", 1));  // runs frame 1's actions without going there
    EXPECT_EQ(Var(p, "score"), "late");
    EXPECT_EQ(p.CurrentFrame(), 0);
    // Calling by label succeeds only for a label that exists.
    EXPECT_TRUE(p.TCallLabel("/", "second"));
    EXPECT_FALSE(p.TCallLabel("/", "none"));
    EXPECT_FALSE(p.TGotoFrame("/nothing", 0));
    EXPECT_FALSE(p.TCurrentFrame("/nothing", frame));
    // An unknown property index is refused rather than answered.
    EXPECT_FALSE(p.TGetProperty("/clip", 99, x));
}

TEST(SwfButtons, StatesAndReleaseActions) {
    CSwfPlayer p;
    Recorder rec;
    rec.Attach(p);
    ASSERT_TRUE(p.LoadFile(MoviePath("buttons.swf")));
    p.SetViewport(200, 100, 3);
    auto colour = [&](int32_t x, int32_t y) { return Rgb(Draw(p, 200, 100, 3), x, y); };
    EXPECT_EQ(colour(20, 30), 0xFF0000u);
    // MouseMove reports whether anything under the pointer changed; a move over empty stage
    // returns false.
    EXPECT_FALSE(p.MouseMove(5, 5));
    EXPECT_TRUE(p.MouseMove(20, 30));
    EXPECT_EQ(colour(20, 30), 0x00FF00u);
    EXPECT_TRUE(p.MouseDown(20, 30));
    // The up, over and down states show red, green and blue in that order.
    EXPECT_EQ(colour(20, 30), 0x0000FFu);
    EXPECT_TRUE(rec.commands.empty());
    // The release action fires only on a release inside the button after a press on it.
    EXPECT_TRUE(p.MouseUp(20, 30));
    ASSERT_EQ(rec.commands.size(), 1u);
    EXPECT_EQ(rec.commands[0].first, "clicked");
    EXPECT_EQ(rec.commands[0].second, "first button");
    EXPECT_EQ(colour(20, 30), 0x00FF00u);

    // Pressed, dragged off and released outside: no release action.
    p.MouseDown(20, 30);
    p.MouseMove(150, 95);
    p.MouseUp(100, 95);
    EXPECT_EQ(rec.commands.size(), 1u);
    // The pointer ended outside the button, so the button returns to its up state.
    EXPECT_EQ(colour(20, 30), 0xFF0000u);

    // The second kind: press and release conditions.
    p.MouseDown(130, 40);
    // The press condition runs on MouseDown alone, before any release.
    EXPECT_EQ(Var(p, "pressed"), "yes");
    EXPECT_EQ(rec.commands.size(), 1u);
    p.MouseUp(130, 40);
    ASSERT_EQ(rec.commands.size(), 2u);
    EXPECT_EQ(rec.commands[1], std::make_pair(std::string("second"), std::string("released")));
}

TEST(SwfActions, ExpressionsBranchesAndStrings) {
    CSwfPlayer p;
    ASSERT_TRUE(p.LoadFile(MoviePath("actions.swf")));
    const std::pair<const char*, const char*> expected[] = {
        {"sum", "5"}, {"text", "abcd"}, {"i", "5"}, {"reg", "7"}, {"cmp", "true"},
        {"sub", "bcd"}, {"bits", "2"}, {"half", "0.25"}, {"neg", "-2.5"},
    };
    // Each variable is compared as the player prints it, so numbers are checked in their string
    // form, such as "0.25" and "-2.5".
    for (const auto& e : expected) EXPECT_EQ(Var(p, e.first), e.second) << e.first;
}

TEST(SwfActions, ConversionsFollowTheMovieVersion) {
    AvmValue undefined;
    // Version 6 turns undefined into "" and 0, while version 7 turns it into "undefined" and NaN.
    EXPECT_EQ(AvmToString(undefined, 6), "");
    EXPECT_EQ(AvmToString(undefined, 7), "undefined");
    EXPECT_EQ(AvmToNumber(undefined, 6), 0);
    EXPECT_TRUE(std::isnan(AvmToNumber(undefined, 7)));
    // Spaces around digits are ignored. Trailing letters give NaN in version 6 but 0 in version 4.
    EXPECT_EQ(AvmToNumber(AvmValue::FromString(" 12 "), 6), 12);
    EXPECT_TRUE(std::isnan(AvmToNumber(AvmValue::FromString("12px"), 6)));
    EXPECT_EQ(AvmToNumber(AvmValue::FromString("12px"), 4), 0);
    // Large numbers print in exponent form.
    EXPECT_EQ(AvmToString(AvmValue::FromNumber(1e21), 6), "1e+21");
    EXPECT_EQ(AvmToString(AvmValue::FromNumber(-0.5), 6), "-0.5");
    // The same string is true for version 7 and false for version 6.
    EXPECT_TRUE(AvmToBool(AvmValue::FromString("abc"), 7));
    EXPECT_FALSE(AvmToBool(AvmValue::FromString("abc"), 6));
}

TEST(SwfLimits, EndlessActionsAndSelfContainingSprites) {
    CSwfPlayer p;
    ASSERT_TRUE(p.LoadFile(MoviePath("endless.swf")));
    EXPECT_EQ(Var(p, "before"), "yes");
    EXPECT_EQ(Var(p, "after"), "<unset>");  // the frame's budget was spent by the loop
    for (int i = 0; i < 3; ++i) p.Tick();
    // An action loop that spends its budget does not stop the player.
    EXPECT_TRUE(p.IsPlaying());
    // The sprite holds itself, one pixel further down each level: the
    // nesting stops at its limit and the picture still comes out.
    CSwfSurface s = Draw(p, 50, 50, 2);
    EXPECT_EQ(Rgb(s, 5, 5), 0xFF0000u);
    // Walks the diagonal from (0,0) while the next pixel is still red, ending at 49 at most.
    int32_t last = 0;
    while (last < 49 && Rgb(s, last + 1, last + 1) == 0xFF0000u) ++last;
    EXPECT_EQ(last, 39);  // 31 sprites deep, one pixel each, then the 10-pixel square
    // Nothing is drawn on the far right at this height, so the white default shows.
    EXPECT_EQ(Rgb(s, 49, 10), 0xFFFFFFu);
}

TEST(SwfLimits, TextHeldByActionsIsBounded) {
    CSwfPlayer p;
    ASSERT_TRUE(p.LoadFile(MoviePath("hungry.swf")));
    std::string s;
    ASSERT_TRUE(p.GetVariable("s", s));
    EXPECT_EQ(s.size(), size_t(kAvmMaxStringBytes));  // doubling stops at the cut
    EXPECT_EQ(Var(p, "after"), "ok");                 // the pile ended its block, not the frame
    // The loop ran its full 1500 rounds, even though the strings stopped growing.
    EXPECT_EQ(Var(p, "i"), "1500");
    std::string v;
    EXPECT_TRUE(p.GetVariable("v10", v));
    EXPECT_EQ(v.size(), size_t(kAvmMaxStringBytes));
    EXPECT_FALSE(p.GetVariable("v1400", v));  // beyond the bound for all variables
    // A host write of a full-length string is refused as well, so the bound holds from outside
    // too.
    EXPECT_FALSE(p.SetVariable("more", std::string(size_t(kAvmMaxStringBytes), 'x')));
}

TEST(SwfLimits, FramesPerTimelineAreBounded) {
    std::vector<uint8_t> movie = {'F', 'W', 'S', 6, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00};
    for (int i = 0; i < 20000; ++i) {
        movie.push_back(0x40);  // ShowFrame
        movie.push_back(0x00);
    }
    // Writes the real total length into header bytes 4..7, low byte first.
    uint32_t length = uint32_t(movie.size());
    for (int i = 0; i < 4; ++i) movie[size_t(4 + i)] = uint8_t(length >> (8 * i));
    CSwfPlayer p;
    ASSERT_TRUE(p.Load(movie.data(), movie.size()));
    // The ShowFrame tags number more than kSwfMaxFrames, and the count is cut at that limit.
    EXPECT_EQ(p.TotalFrames(), int32_t(kSwfMaxFrames));
}

TEST(SwfLimits, DamagedRecordsKeepWhatCameBefore) {
    CSwfPlayer p;
    ASSERT_TRUE(p.LoadFile(MoviePath("malformed.swf")));
    EXPECT_EQ(Var(p, "first"), "ok");
    EXPECT_EQ(Var(p, "never"), "<unset>");  // the jump leaves the block, which ends
    EXPECT_EQ(Var(p, "second"), "ok");
    CSwfSurface s = Draw(p, 60, 40, 2);
    EXPECT_EQ(Rgb(s, 5, 5), 0xFF0000u);
    EXPECT_EQ(Rgb(s, 40, 30), 0x00FF00u);
    // Ticking after the damaged records must keep working.
    p.Tick();
}

TEST(SwfLimits, LyingLengthsAndCompressionBombs) {
    std::vector<uint8_t> movie = ReadMovieBytes("shapes.swf");
    // Declared length far beyond the data, then far below it.
    std::vector<uint8_t> longer = movie;
    // A declared length of 0xFFFFFFFF is far beyond the data; the reader still takes all five
    // shapes from the bytes that are there.
    longer[4] = longer[5] = longer[6] = longer[7] = 0xFF;
    CSwfPlayer p;
    ASSERT_TRUE(p.Load(longer.data(), longer.size()));
    EXPECT_EQ(p.Movie().shapes.size(), 5u);
    std::vector<uint8_t> shorter = movie;
    // A declared length of 30 stops reading before any shape record, yet the movie is still
    // accepted with one frame.
    shorter[4] = 30;
    shorter[5] = shorter[6] = shorter[7] = 0;
    ASSERT_TRUE(p.Load(shorter.data(), shorter.size()));
    EXPECT_TRUE(p.Movie().shapes.empty());
    EXPECT_EQ(p.TotalFrames(), 1);

    // 64 MB of zeros squeezed into a few kilobytes, declared as 4 GB.
    std::vector<uint8_t> zeros(64u << 20, 0);
    // compressBound gives the largest output zlib may need, and the vector is shrunk to the real
    // size after compressing.
    uLongf packedSize = compressBound(uLong(zeros.size()));
    std::vector<uint8_t> bomb(8 + packedSize);
    ASSERT_EQ(compress2(bomb.data() + 8, &packedSize, zeros.data(), uLong(zeros.size()), 9), Z_OK);
    bomb.resize(8 + packedSize);
    // The 'C' signature selects the compressed path, and the four 0xFF bytes declare the 4 GB
    // length.
    const uint8_t header[8] = {'C', 'W', 'S', 6, 0xFF, 0xFF, 0xFF, 0xFF};
    std::copy(header, header + 8, bomb.begin());
    ASSERT_TRUE(p.Load(bomb.data(), bomb.size()));
    // The load is accepted with a single frame, and the Tick after it must still run.
    EXPECT_EQ(p.TotalFrames(), 1);
    p.Tick();
}

// Every prefix and a spread of single-byte changes of every test movie must
// leave the player in a state it answers for: a refused movie leaves it
// empty (nothing loaded, no frames, no variables), an accepted one has its
// current frame among its frames, before and after playing and clicks. That
// nothing crashes is the swf fuzz target's part.
TEST(SwfLimits, TruncatedAndCorruptedMoviesNeverHarm) {
    for (const char* name : {"shapes.swf", "navigation.swf", "sprites.swf", "buttons.swf", "actions.swf",
                             "malformed.swf"}) {
        std::vector<uint8_t> movie = ReadMovieBytes(name);
        // A fixed seed makes the 400 changes the same on every run.
        uint32_t seed = 7;
        int refused = 0;
        auto exercise = [&](const std::vector<uint8_t>& bytes) {
            CSwfPlayer p;
            // A no-op handler gives fscommands sent by damaged actions somewhere to go.
            p.onFsCommand = [](const std::string&, const std::string&) {};
            std::string v;
            if (!p.Load(bytes.data(), bytes.size())) {
                ++refused;
                EXPECT_FALSE(p.Loaded()) << name << " " << bytes.size();
                EXPECT_EQ(p.TotalFrames(), 0) << name << " " << bytes.size();
                EXPECT_FALSE(p.GetVariable("/:anything", v)) << name;
                p.Tick();
                EXPECT_EQ(p.TotalFrames(), 0) << name;
                return;
            }
            EXPECT_TRUE(p.Loaded()) << name;
            CSwfSurface s;
            s.Resize(24, 18);
            // A small 24 x 18 viewport in mode 0 keeps each of the many runs cheap.
            p.SetViewport(24, 18, 0);
            p.Tick();
            p.MouseDown(12, 9);
            p.MouseUp(12, 9);
            p.Tick();
            p.Render(s, -1);
            p.GetVariable("/clip:inner", v);
            EXPECT_GE(p.CurrentFrame(), 0) << name;
            // The max with 1 lets frame 0 pass even when an accepted movie has no frames.
            EXPECT_LT(p.CurrentFrame(), std::max(p.TotalFrames(), 1)) << name;
        };
        // Tries every prefix, from the empty vector up to the whole file.
        for (size_t n = 0; n <= movie.size(); ++n) exercise(std::vector<uint8_t>(movie.begin(), movie.begin() + long(n)));
        // a movie shorter than its header is never a movie
        EXPECT_GE(refused, 8) << name;
        for (int round = 0; round < 400; ++round) {
            std::vector<uint8_t> bytes = movie;
            // A linear congruential step; its high bits pick the position and the new byte.
            seed = seed * 1103515245u + 12345u;
            // Positions start at 8, so the header bytes are never changed and the signature always
            // stays. This needs each movie to be longer than 8 bytes.
            size_t at = 8 + (seed >> 8) % (bytes.size() - 8);
            seed = seed * 1103515245u + 12345u;
            bytes[at] = uint8_t(seed >> 16);
            exercise(bytes);
        }
    }
}

}  // namespace
