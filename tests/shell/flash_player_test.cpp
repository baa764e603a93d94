// FlashPlayer and MovieClip against the movie control of projectors made by
// the builder, and the application functions on the projector's own shell
// table. Scripts run from the test movies write what they saw into files;
// where a call changes what is shown, the screen is read back.
#include "tests/shell/projector_fixture.h"

#include "shell/flash_player.h"
#include "shell/script_bridge.h"

#include <map>

namespace {

// Lines "name=value" of a results file, in a map.
std::map<std::string, std::string> Results(const std::string& text) {
    // Collects the results a script wrote. A later line with the same name replaces an earlier
    // one, and lines without '=' are dropped.
    std::map<std::string, std::string> results;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Strips a trailing carriage return, which std::getline keeps when lines end with CRLF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t equals = line.find('=');
        // Splits at the first '=', so a value may itself hold one: "flashVars=string:a=1" gives
        // the name flashVars and the value "string:a=1".
        if (equals != std::string::npos) results[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return results;
}

// What the scripts use to write their results: show(name, value) writes
// "name=<typeof>:<value>" (typeof calls booleans objects here).
const char kShow[] =
    "var out = new Stream(\"%s\");\n"
    "function show(name, value) { out.writeLine(name + \"=\" + typeof value + \":\" + value); }\n";

// The text with its "%s" replaced.
std::string Fill(const char* text, const std::string& value) {
    // Replaces only the first "%s", so each text passed here must hold one. Without one, find
    // returns npos and std::string::replace throws std::out_of_range.
    std::string filled = text;
    filled.replace(filled.find("%s"), 2, value);
    return filled;
}

// This script prefix opens the given results file as out and defines show(). The script appended
// after it must close out itself, as the scripts that use it do.
std::string Show(const std::string& file) { return Fill(kShow, file); }

// A 200 x 100 movie of two frames whose first frame stops and sets four
// text variables; sprite 2 (three frames, labels "second" and "third",
// stopped) is placed as "clip" and as "game". The button at the bottom left
// (0,60 - 40,100) raises the commands: scripts may go to the first frame
// again, which must not run them once more.
const char kVariablesMovie[] =
    "movie 200 100 rate 12 version 6\nbackground #C03020\n"
    "shape 1 fill #2040C0 rect 0 0 40 40\n"
    "sprite 2\nplace 1 depth 1\ndo\n  stop\nend\nshowframe\nlabel second\nshowframe\nlabel third\nshowframe\nend\n"
    "button2 3 up 1 over 1 down 1 hit 1\nrelease\n%s"
    "end\nendbutton\n"
    "place 2 depth 1 at 0 0 name clip\nplace 2 depth 2 at 140 60 name game\nplace 3 depth 3 at 0 60\n"
    "do\n"
    "  push \"count\" \"12\"\n  setvariable\n"
    "  push \"ratio\" \"1.5\"\n  setvariable\n"
    "  push \"size\" \"12px\"\n  setvariable\n"
    "  push \"flag\" \"true\"\n  setvariable\n"
    "  stop\n"
    "end\nshowframe\nshowframe\n";

// Clicks the button of the variables movie once the projector shows it.
void ClickCommands(HWND frame) {
    // Gives the projector half a second to show the movie, then clicks 20,80 in the control's
    // window. That point is inside the button, which covers 0,60 to 40,100 of the 200 x 100 movie.
    Sleep(500);
    Click(ControlWindow(frame), 20, 80);
}

// The commands go into the button's release actions, in the order given.
std::string VariablesMovie(const std::string& commands) { return Fill(kVariablesMovie, commands); }

// Each method and property through one table: the script's lines, and what
// the player control answers.
const char kSuite[] =
    "var fp = FlashPlayer;\n"
    "show('toString', fp.toString());\n"
    "show('instance', new FlashPlayer().toString());\n"
    "show('version', fp.flashVersion() > 0);\n"
    "show('totalFrames', fp.totalFrames);\n"
    "fp.totalFrames = 9;\n"
    "show('totalFramesKept', fp.totalFrames);\n"
    "show('percentLoaded', fp.percentLoaded());\n"
    "show('frameLoaded', fp.frameLoaded(1));\n"
    "show('isPlaying', fp.isPlaying());\n"
    "show('gotoFrame', fp.gotoFrame(1));\n"
    "show('currentFrame', fp.currentFrame());\n"
    "show('frameNum', fp.frameNum);\n"
    "show('rewind', fp.rewind());\n"
    "show('afterRewind', fp.currentFrame());\n"
    "show('forward', fp.forward());\n"
    "show('back', fp.back());\n"
    "show('play', fp.play());\n"
    "show('playingNow', fp.isPlaying());\n"
    "show('stopPlay', fp.stopPlay());\n"
    "show('stop', fp.stop());\n"
    "fp.playing = 1; show('playingWritten', fp.playing);\n"
    "fp.playing = false; show('playingCleared', fp.playing);\n"
    "show('getVariable', fp.getVariable('count'));\n"
    "show('getMissing', fp.getVariable('missing'));\n"
    "show('setVariable', fp.setVariable('greeting', 'hi'));\n"
    "show('greeting', fp.getVariable('greeting'));\n"
    // targeted calls on sprite paths and labels
    "show('tGotoLabel', fp.targetGotoLabel('/clip', 'third'));\n"
    "show('tFrameAtLabel', fp.targetCurrentFrame('/clip'));\n"
    "show('tLabel', fp.targetCurrentLabel('/clip'));\n"
    "show('tGotoFrame', fp.targetGotoFrame('/clip', 1));\n"
    "show('tFrame', fp.targetCurrentFrame('/clip'));\n"
    "show('tLabelSecond', fp.targetCurrentLabel('/clip'));\n"
    "show('tBadLabel', fp.targetGotoLabel('/clip', 'nowhere'));\n"
    "show('tNoClip', fp.targetCurrentFrame('/nothing'));\n"
    "show('tPlay', fp.targetPlay('/game'));\n"
    "show('tStopPlay', fp.targetStopPlay('/game'));\n"
    "show('tCallFrame', fp.targetCallFrame('/game', 0));\n"
    "show('tCallLabel', fp.targetCallLabel('/game', 'second'));\n"
    "show('tGetX', fp.targetGetProperty('/game', 0));\n"
    "show('tSetY', fp.targetSetProperty('/game', 1, '30'));\n"
    "show('tGetY', fp.targetGetPropertyNum('/game', 1));\n"
    "show('tSetNum', fp.targetSetPropertyNum('/game', 0, 20.5));\n"
    "show('tGetNum', fp.targetGetPropertyNum('/game', 0));\n"
    "show('zoomIn', fp.zoom(1));\n"
    "show('pan', fp.pan(10, 10, 0));\n"
    "show('zoomRect', fp.setZoomRect(0, 0, 2000, 1000));\n"
    "show('zoomReset', fp.zoom(0));\n"
    // wrong argument counts or kinds call nothing
    "show('zoomRect3', fp.setZoomRect(0, 0, 100));\n"
    "show('tSetNumInteger', fp.targetSetPropertyNum('/game', 0, 30));\n"
    "show('tGetNumKept', fp.targetGetPropertyNum('/game', 0));\n"
    "show('gotoText', fp.gotoFrame('0'));\n"
    "show('zoomNone', fp.zoom());\n"
    "show('panFloat', fp.pan(1, 2.5, 0));\n"
    "show('loadNoUrl', fp.loadMovie(0));\n"
    "show('mapThree', fp.movieToWindow(0, 1, 2));\n"
    "show('mapText', fp.movieToWindow(0, 1, 2, '3'));\n"
    "show('unknown', typeof fp.noSuchMethod);\n"
    // properties: kinds accepted on write, others ignored
    "show('scaleMode', fp.scaleMode);\n"
    "fp.scaleMode = 2; show('scaleModeWritten', fp.scaleMode);\n"
    "fp.scaleMode = '3'; show('scaleModeText', fp.scaleMode);\n"
    "fp.scaleMode = 0;\n"
    "fp.loop = 0; show('loopInteger', fp.loop);\n"
    "fp.loop = 'yes'; show('loopText', fp.loop);\n"
    "fp.loop = true; show('loop', fp.loop);\n"
    "fp.quality2 = 'Low'; show('quality2', fp.quality2);\n"
    "fp.quality2 = 1; show('quality2Integer', fp.quality2);\n"
    "fp.quality2 = 'High';\n"
    "show('quality', fp.quality);\n"
    "show('alignMode', fp.alignMode);\n"
    "show('backgroundColor', fp.backgroundColor);\n"
    "fp.backgroundColor = 0x102030; show('backgroundColorWritten', fp.backgroundColor);\n"
    "show('bgColor', fp.bgColor);\n"
    "fp.backgroundColor = -1;\n"
    "show('movie', fp.movie.substring(fp.movie.length - 10));\n"
    "show('menu', fp.menu);\n"
    "show('wmode', fp.wmode);\n"
    "fp.salign = 'LT'; show('salign', fp.salign);\n"
    "fp.base = 'C:\\\\'; show('base', fp.base);\n"
    "fp.scale = 'noborder'; show('scale', fp.scale);\n"
    "fp.deviceFont = true; show('deviceFont', fp.deviceFont);\n"
    "fp.embedMovie = 1; show('embedMovie', fp.embedMovie);\n"
    "fp.SWRemote = 'r'; show('SWRemote', fp.SWRemote);\n"
    "fp.flashVars = 'a=1'; show('flashVars', fp.flashVars);\n"
    "show('window', fp.window.className);\n"
    "show('windowParent', fp.window.parent.handle == getMainWnd().handle);\n"
    // unbound writes create no script property
    "fp.notBound = 3;\n"
    "show('notBound', fp.notBound);\n"
    "show('notBoundOwn', new FlashPlayer().notBound);\n"
    // data binding: the movie's texts come back with their kinds
    "fp.setVariable('game.score', '41');\n"
    "fp.bindData('count', 'ratio', 'size', 'flag', 'game.score', 'a.b.c', 'a.d', 42);\n"
    "show('beforeUpdate', fp.count);\n"
    "fp.updateData();\n"
    "show('count', fp.count);\n"
    "show('countInteger', fp.count === 12 && fp.count + 0.5 == 12.5);\n"
    "show('ratio', fp.ratio);\n"
    "show('size', fp.size);\n"
    "show('flag', fp.flag);\n"
    "show('score', fp.game.score);\n"
    "show('game', fp.game);\n"
    "show('abc', fp.a.b.c);\n"
    "show('ad', fp.a.d);\n"
    "fp.unbindData('a.b.c');\n"
    "show('aAfterOne', fp.a);\n"
    "show('abAfterOne', typeof fp.a.b);\n"
    "fp.unbindData('a.d', 'not.bound');\n"
    "show('aAfterBoth', typeof fp.a);\n"
    // script -> movie
    "fp.count = 99; fp.flag = false; fp.game.score = 7.5;\n"
    "fp.updateData(false);\n"
    "show('countPushed', fp.getVariable('count'));\n"
    "show('flagPushed', fp.getVariable('flag'));\n"
    "show('scorePushed', fp.getVariable('game.score'));\n"
    "fp.game.other = 1;\n"
    "show('clipUnbound', typeof fp.game.other);\n"
    // bound values and clips survive a forced collection, also when the
    // class object is no longer reachable from its global
    "function collect() { for (var i = 0; i < 60000; i++) { var node = {}; node.text = 'garbage ' + i; } }\n"
    "fp.bindData('holder');\n"
    "fp.holder = {n: 7};\n"
    "collect();\n"
    "show('holder', fp.holder.n);\n"
    "var game = fp.game;\n"
    "FlashPlayer = null; fp = null;\n"
    "collect();\n"
    "show('afterCollection', game.score);\n"
    "out.close();\n";

// These are the expected show() outputs by name; order does not matter because the file is read
// into a map. Frame numbers count from 0: after gotoFrame(1) currentFrame is 1, after rewind it is
// 0, and the label 'third' on the sprite's third frame reads as 2. Writes of the wrong kind leave
// values unchanged: scaleMode '3' keeps 2, quality2 = 1 keeps 'Low', and the integer 30 keeps
// 20.5. backgroundColor 0x102030 reads back as 1056816 (16 * 65536 + 32 * 256 + 48), and bgColor
// gives the same colour as hex text.
const std::pair<const char*, const char*> kSuiteResults[] = {
    {"toString", "string:[object FlashPlayer]"},
    {"instance", "string:[object FlashPlayer]"},
    {"version", "object:true"},
    {"totalFrames", "number:2"},
    {"totalFramesKept", "number:2"},
    {"percentLoaded", "number:100"},
    {"frameLoaded", "object:true"},
    {"isPlaying", "object:false"},
    {"gotoFrame", "object:true"},
    {"currentFrame", "number:1"},
    {"frameNum", "number:1"},
    {"rewind", "object:true"},
    {"afterRewind", "number:0"},
    {"forward", "object:true"},
    {"back", "object:true"},
    {"play", "object:true"},
    {"playingNow", "object:true"},
    {"stopPlay", "object:true"},
    {"stop", "object:true"},
    {"playingWritten", "object:true"},
    {"playingCleared", "object:false"},
    {"getVariable", "string:12"},
    {"getMissing", "undefined:undefined"},
    {"setVariable", "object:true"},
    {"greeting", "string:hi"},
    {"tGotoLabel", "object:true"},
    {"tFrameAtLabel", "number:2"},
    {"tLabel", "string:third"},
    {"tGotoFrame", "object:true"},
    {"tFrame", "number:1"},
    {"tLabelSecond", "string:second"},
    {"tBadLabel", "object:false"},
    {"tNoClip", "number:-1"},
    {"tPlay", "object:true"},
    {"tStopPlay", "object:true"},
    {"tCallFrame", "object:true"},
    {"tCallLabel", "object:true"},
    {"tGetX", "string:140"},
    {"tSetY", "object:true"},
    {"tGetY", "number:30"},
    {"tSetNum", "object:true"},
    {"tGetNum", "number:20.5"},
    {"zoomIn", "object:true"},
    {"pan", "object:true"},
    {"zoomRect", "object:true"},
    {"zoomReset", "object:true"},
    {"zoomRect3", "undefined:undefined"},
    {"tSetNumInteger", "undefined:undefined"},
    {"tGetNumKept", "number:20.5"},
    {"gotoText", "undefined:undefined"},
    {"zoomNone", "undefined:undefined"},
    {"panFloat", "undefined:undefined"},
    {"loadNoUrl", "undefined:undefined"},
    {"mapThree", "undefined:undefined"},
    {"mapText", "undefined:undefined"},
    {"unknown", "string:undefined"},
    {"scaleMode", "number:0"},
    {"scaleModeWritten", "number:2"},
    {"scaleModeText", "number:2"},
    {"loopInteger", "object:false"},
    {"loopText", "object:false"},
    {"loop", "object:true"},
    {"quality2", "string:Low"},
    {"quality2Integer", "string:Low"},
    {"quality", "number:1"},
    {"alignMode", "number:0"},
    {"backgroundColor", "number:-1"},  // the movie's own
    {"backgroundColorWritten", "number:1056816"},
    {"bgColor", "string:102030"},
    {"movie", "string:values.swf"},
    {"menu", "object:true"},
    {"wmode", "string:Window"},
    {"salign", "string:LT"},
    {"base", "string:C:\\"},
    {"scale", "string:NoBorder"},
    {"deviceFont", "object:true"},
    {"embedMovie", "object:true"},
    {"SWRemote", "string:r"},
    {"flashVars", "string:a=1"},
    {"window", "string:VoscaMoviePlayer"},
    {"windowParent", "object:true"},
    {"notBound", "undefined:undefined"},
    {"notBoundOwn", "undefined:undefined"},
    {"beforeUpdate", "undefined:undefined"},
    {"count", "number:12"},
    {"countInteger", "object:true"},
    {"ratio", "number:1.5"},
    {"size", "string:12px"},
    {"flag", "object:true"},
    {"score", "number:41"},
    {"game", "object:[object MovieClip]"},
    {"abc", "undefined:undefined"},
    {"ad", "undefined:undefined"},
    {"aAfterOne", "object:[object MovieClip]"},
    {"abAfterOne", "string:undefined"},
    {"aAfterBoth", "string:undefined"},
    {"countPushed", "string:99"},
    {"flagPushed", "string:false"},
    {"scorePushed", "string:7.5"},
    {"clipUnbound", "string:undefined"},
    {"holder", "number:7"},
    {"afterCollection", "number:7.5"},
};

TEST_F(ProjectorTest, FlashPlayerDrivesTheControlAndBindsMovieVariables) {
    // After the suite, "Vosca_Quit" ends the interpreter: a fresh one has
    // no bindings.
    const char after[] =
        "FlashPlayer.bindData('count');\n"
        "show('countUnbound', typeof FlashPlayer.count);\n"
        "FlashPlayer.updateData();\n"
        "show('countRebound', FlashPlayer.count);\n"
        "FlashPlayer.bindData('a.b');\n"
        "FlashPlayer.unbindAll();\n"
        "show('unbindAll', typeof FlashPlayer.count + ' ' + typeof FlashPlayer.a);\n"
        // a movie from a remote address in another layer: the movie may no
        // longer evaluate source
        "show('remoteLoad', FlashPlayer.loadMovie(3, 'http://127.0.0.1:9/remote.swf'));\n"
        "out.close();\n";
    // One click raises Suite, Vosca_Quit, After, Vosca_Eval and Last, in that order. The files the
    // scripts write show three things: what the suite saw, what a fresh interpreter sees after the
    // quit, and whether source evaluation was still allowed.
    Movie("values", VariablesMovie(FsCommand("Vosca_Run", "Suite") +
                                   FsCommand("Vosca_Quit", "") + FsCommand("Vosca_Run", "After") +
                                   FsCommand("Vosca_Eval", "new Stream('evaluated.txt').close();") +
                                   FsCommand("Vosca_Run", "Last")));
    // The suite runs inside try, so a thrown error is written as an extra 'error' line and the
    // file still closes. That extra name then fails the size check below.
    Build("values.exe", Project("", "values.swf", "Suite = suite.vcs\nAfter = after.vcs\nLast = last.vcs\n"),
          {{"suite.vcs", Show("suite.txt") + "try {\n" + kSuite + "} catch (e) { show('error', e); out.close(); }\n"},
           {"after.vcs", Show("after.txt") + after},
           {"last.vcs", "new Stream('last.txt').close();\n"}});
    auto process = Start(Path("values.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    ClickCommands(frame);
    // last.txt comes from the last command, so the test takes it as the sign that every earlier
    // command has been handled.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(Path("last.txt")); }));
    // After's remote load in layer 3 returned false, yet it still counts. So the Vosca_Eval that
    // follows writes nothing, while the compiled Last script still runs.
    EXPECT_FALSE(FileExists(Path("evaluated.txt")));
    std::map<std::string, std::string> results = Results(ReadText(Path("suite.txt")));
    // operator[] inserts an empty value for a name the script never wrote, so a missing line shows
    // up as a mismatch against the expected text.
    for (const auto& expected : kSuiteResults) EXPECT_EQ(results[expected.first], expected.second) << expected.first;
    // By now every expected name is in the map, so a larger size means the script wrote names that
    // are not expected, such as 'error'.
    EXPECT_EQ(results.size(), std::size(kSuiteResults)) << ReadText(Path("suite.txt"));
    std::map<std::string, std::string> later = Results(ReadText(Path("after.txt")));
    EXPECT_EQ(later["countUnbound"], "string:undefined");
    // The suite pushed count as the text "99". The fresh interpreter's new binding reads it back
    // as the integer 99, and only after updateData.
    EXPECT_EQ(later["countRebound"], "number:99");
    EXPECT_EQ(later["unbindAll"], "string:undefined undefined");
    EXPECT_EQ(later["remoteLoad"], "object:false");  // the player loads no other layers
}

// A movie a script asks for from a remote address, in any layer, keeps the
// movie from evaluating source afterwards; compiled scripts still run.
TEST_F(ProjectorTest, ScriptLoadsOfRemoteMoviesStopSourceEvaluation) {
    // Each case names a load a script performs and whether source evaluation should still work
    // afterwards. Only the local path in layer 4 leaves it working.
    struct Case {
        const char* load;
        bool evaluates;
    };
    const Case cases[] = {
        {"FlashPlayer.movie = 'http://127.0.0.1:9/remote.swf';", false},
        {"FlashPlayer.loadMovie(2, 'https://127.0.0.1:9/remote.swf');", false},
        {"FlashPlayer.loadMovie(4, 'C:\\\\missing.swf');", true},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].load);
        // Every case gets its own movie, projector and file names, numbered by index, so files
        // left by an earlier case cannot satisfy a later wait.
        std::string name = "loads" + std::to_string(i);
        // The first Vosca_Eval performs the load and the second tries to create evaluatedN.txt.
        // The compiled Last script then writes lastN.txt as the sign that both have been handled.
        Movie(name, ButtonMovie(FsCommand("Vosca_Eval", cases[i].load) +
                                FsCommand("Vosca_Eval", "new Stream('evaluated" + std::to_string(i) + ".txt').close();") +
                                FsCommand("Vosca_Run", "Last")));
        Build(name + ".exe", Project("", name + ".swf", "Last = last.vcs\n"),
              {{"last.vcs", "new Stream('last" + std::to_string(i) + ".txt').close();\n"}});
        auto process = Start(Path(name + ".exe"));
        ASSERT_NE(process->WaitForWindow(), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return FileExists(Path("last" + std::to_string(i) + ".txt")); }));
        EXPECT_EQ(FileExists(Path("evaluated" + std::to_string(i) + ".txt")), cases[i].evaluates);
    }
}

// The bridge's rule for remote movies: a layer a script loaded from a
// remote address counts, even when the control refused the call, until a
// local movie loads into that layer.
class CLocalHost : public CBridgeHost {
public:
    // This host ignores close and full-screen requests and never reports a remote movie itself.
    // Any remote state seen below therefore comes from the bridge's own record of loads.
    void RequestClose() override {}
    void ShowFullScreen(bool) override {}
    bool IsRemoteMovieLoaded() override { return false; }
};

TEST(ScriptLoads, ARemoteMovieInAnyLayerCounts) {
    CLocalHost host;
    CScriptBridge bridge(host, nullptr);
    struct Load {
        int32_t layer;
        const char* address;
        bool loaded;
        bool remoteAfter;
    };
    // In order: a remote address in layer 2 counts even though the load was refused, and a failed
    // local load there keeps it. A file URL in layer 5 is local, so layer 2 still decides. A
    // successful local load in layer 2 clears it. https in layer 0 counts again, and an empty
    // address loaded into layer 0 clears that layer.
    const Load loads[] = {
        {0, "C:\\movies\\local.swf", true, false},
        {2, "http://example.org/a.swf", false, true},
        {2, "C:\\movies\\local.swf", false, true},  // the local load failed: the remote movie stays
        {5, "file:///C:/b.swf", true, true},
        {2, "local.swf", true, false},
        {0, "https://example.org/c.swf", true, true},
        {0, "", true, false},
    };
    for (const Load& load : loads) {
        // Each row's expectation depends on the rows before it, since the bridge's record carries
        // over from call to call.
        bridge.NoteMovieLoad(load.layer, load.address, load.loaded);
        EXPECT_EQ(bridge.IsRemoteMovieLoaded(), load.remoteAfter) << load.layer << " " << load.address;
    }
    // An ftp address in layer 1 counts as remote, so the Vosca_Eval command leaves the bridge
    // without an interpreter and the source is not run.
    bridge.NoteMovieLoad(1, "ftp://example.org/d.swf", true);
    bridge.OnFSCommand("Vosca_Eval", "1;");
    EXPECT_EQ(bridge.Interpreter(), nullptr);
}

// A 550 x 400 movie on red: a yellow square of 20 at its centre in the
// first frame only; the second frame is empty.
const char kMapMovie[] =
    "movie 550 400 rate 12 version 6\nbackground #C03020\n"
    "shape 1 fill #F0F020 rect 0 0 20 20\n"
    "place 1 depth 1 at 265 190\n"
    "do\n  stop\n%s"
    "end\nshowframe\nremove depth 1\nshowframe\n";

// The script takes one step at a time: the step's call, the square mapped
// to the window and the whole movie mapped, in step-N.txt; then it waits,
// pumping messages, for the test's shot-N.txt.
const char kMapScript[] =
    "var fp = FlashPlayer;\n"
    "function step(n) {\n"
    "  if (n < 4) fp.scaleMode = n;\n"
    "  else if (n == 4) { fp.scaleMode = 0; fp.backgroundColor = 0x20C040; }\n"
    "  else if (n == 5) fp.zoom(1);\n"
    "  else { fp.zoom(0); fp.gotoFrame(1); }\n"
    "}\n"
    "while (!File.exists('go.txt')) processMsg();\n"
    "for (var n = 0; n < 7; n++) {\n"
    "  step(n);\n"
    "  var r = fp.movieToWindow(265, 285, 190, 210), m = fp.movieToWindow(0, 550.0, 0, 400);\n"
    "  var s = new Stream('step-' + n + '.txt');\n"
    "  s.writeLine(r.left + ' ' + r.right + ' ' + r.top + ' ' + r.bottom + ' ' +\n"
    "              m.left + ' ' + m.right + ' ' + m.top + ' ' + m.bottom);\n"
    "  s.close();\n"
    "  while (!File.exists('shot-' + n + '.txt')) processMsg();\n"
    "}\n";

TEST_F(ProjectorTest, MovieToWindowMatchesWhereTheControlDraws) {
    // The movie's first frame stops and starts the Map script, which pumps messages until go.txt
    // appears.
    Movie("map", Fill(kMapMovie, FsCommand("Vosca_Run", "Map")));
    Build("map.exe", Project("", "map.swf", "Map = map.vcs\n"), {{"map.vcs", kMapScript}});
    auto process = Start(Path("map.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    // A client area of 1100 x 400: twice as wide as the movie.
    RECT window, client;
    GetWindowRect(frame, &window);
    GetClientRect(frame, &client);
    // These are the sizes of the border and title bar, added so that the client area, not the
    // whole window, becomes 1100 x 400.
    int extraWidth = (window.right - window.left) - client.right, extraHeight = (window.bottom - window.top) - client.bottom;
    SetWindowPos(frame, HWND_TOP, 10, 10, 1100 + extraWidth, 400 + extraHeight, SWP_SHOWWINDOW);
    // The resize may take effect later, so the test waits for the new client size before letting
    // the script measure anything.
    ASSERT_TRUE(WaitUntil([&] {
        GetClientRect(frame, &client);
        return client.right == 1100 && client.bottom == 400;
    }));
    // Releases the script's first step.
    WriteText(Path("go.txt"), "");

    const uint32_t yellow = 0xF0F020, red = 0xC03020, green = 0x20C040;
    struct Step {
        std::array<int, 8> mapped;  // the square, then the whole movie
        uint32_t background;
        bool zoomed;                // the square has grown over its edges
        bool drawn;                 // the square is shown
    };
    // Worked mapping of the square, at 265..285 and 190..210 in a 550 x 400 movie, onto 1100 x
    // 400. Show all scales by min(2, 1) = 1 and centres, so x becomes 275 + 265 = 540 and the
    // movie spans 275..825. No border scales by 2 and centres 800 in 400, giving top -200 and the
    // square at 180..220. Exact fit scales x by 2 and y by 1. No scale matches show all here,
    // since the scale is already 1. Zoom leaves the mapping unchanged while the drawn square
    // grows.
    const Step steps[] = {
        {{540, 560, 190, 210, 275, 825, 0, 400}, red, false, true},      // show all: the documented example
        {{530, 570, 180, 220, 0, 1100, -200, 600}, red, false, true},    // no border
        {{530, 570, 190, 210, 0, 1100, 0, 400}, red, false, true},       // exact fit
        {{540, 560, 190, 210, 275, 825, 0, 400}, red, false, true},      // no scale
        {{540, 560, 190, 210, 275, 825, 0, 400}, green, false, true},    // the script's background colour
        {{540, 560, 190, 210, 275, 825, 0, 400}, green, true, true},     // zoomed in
        {{540, 560, 190, 210, 275, 825, 0, 400}, green, false, false},   // the second frame has no square
    };
    for (size_t n = 0; n < std::size(steps); n++) {
        SCOPED_TRACE("step " + std::to_string(n));
        std::string stepFile = Path("step-" + std::to_string(n) + ".txt");
        // Waits for the line itself rather than for the file, so it never reads a file that exists
        // but is still empty.
        ASSERT_TRUE(WaitUntil([&] { return !ReadText(stepFile).empty(); }));
        std::istringstream numbers(ReadText(stepFile));
        std::array<int, 8> mapped{};
        for (int& value : mapped) numbers >> value;
        EXPECT_EQ(mapped, steps[n].mapped);
        Sleep(700);  // the control repaints on its timer
        std::string shot = Path("shot.png");
        // The shot covers the whole screen, which is why at() turns client coordinates into screen
        // ones.
        ASSERT_TRUE(vosca_test::screenshot(shot));
        vosca_test::Picture picture;
        std::string error;
        ASSERT_TRUE(vosca_test::readPng(shot, &picture, &error)) << error;
        auto at = [&](int x, int y) {
            POINT point{x, y};
            ClientToScreen(frame, &point);
            return picture.rgb(point.x, point.y);
        };
        int left = mapped[0], right = mapped[1], top = mapped[2], bottom = mapped[3];
        int middleX = (left + right) / 2, middleY = (top + bottom) / 2;
        // With no square drawn, its area shows the background. When zoomed, the square has grown
        // past its mapped edges, so just outside them is still yellow.
        uint32_t square = steps[n].drawn ? yellow : steps[n].background;
        uint32_t outside = steps[n].zoomed ? yellow : steps[n].background;
        // Probes sit a couple of pixels inside and outside each mapped edge, taking right and
        // bottom as one past the last pixel, so the edge pixels themselves are never sampled.
        EXPECT_EQ(at(left + 2, middleY), square);
        EXPECT_EQ(at(right - 3, middleY), square);
        EXPECT_EQ(at(middleX, top + 2), square);
        EXPECT_EQ(at(middleX, bottom - 3), square);
        EXPECT_EQ(at(left - 3, middleY), outside);
        EXPECT_EQ(at(right + 2, middleY), outside);
        // Beside the movie, in the modes that leave room, the background.
        if (mapped[4] > 0) {
            EXPECT_EQ(at(mapped[4] / 2, 200), steps[n].background);
        }
        // Lets the script take its next step only after this screenshot, so each shot sees exactly
        // one step's state.
        WriteText(Path("shot-" + std::to_string(n) + ".txt"), "");
    }
}

// The application functions on the projector's own table; the Initialize
// script runs before the movie is loaded, where the control has none.
const char kBeforeMovie[] =
    "var fp = FlashPlayer;\n"
    "show('totalFrames', fp.totalFrames);\n"
    "show('currentFrame', fp.currentFrame());\n"
    "show('isPlaying', fp.isPlaying());\n"
    "show('getVariable', fp.getVariable('count'));\n"
    "show('tFrame', fp.targetCurrentFrame('/clip'));\n"
    "show('tLabel', fp.targetCurrentLabel('/clip'));\n"
    "show('tNum', fp.targetGetPropertyNum('/clip', 0));\n"
    "show('gotoFrame', fp.gotoFrame(1));\n"
    "show('map', fp.movieToWindow(0, 1, 0, 1));\n"
    "fp.bindData('count'); fp.updateData();\n"
    "show('bound', fp.count);\n"
    "out.close();\n"
    "true;\n";

// main.close() asks for the close from inside the script. The handler's line must reach the file
// before out.close(), and processMsg() is expected to give a false value while that close is still
// pending.
const char kApplication[] =
    "var main = getMainWnd();\n"
    "show('mainHandle', main.handle);\n"
    "show('controlParent', FlashPlayer.window.parent.handle == main.handle);\n"
    "show('appDir', getAppDir());\n"
    "var movies = getMovies();\n"
    "show('movieCount', movies.length);\n"
    "for (var i = 0; i < movies.length; i++)\n"
    "  show('movie' + i, movies[i].substring(movies[i].lastIndexOf('\\\\') + 1));\n"
    "writeProfile('Scores', 'best', 42);\n"
    "show('profile', readProfile('Scores', 'best'));\n"
    "show('profileMissing', readProfile('Scores', 'worst'));\n"
    "main.onClose = function () { show('onClose', 'ran'); };\n"
    "main.close();\n"
    "show('afterClose', processMsg() ? 'queue empty' : 'close pending');\n"
    "out.close();\n";

TEST_F(ProjectorTest, ApplicationFunctionsReachTheProjector) {
    Movie("apps", VariablesMovie(FsCommand("Vosca_Run", "Apps")));
    Movie("other", ButtonMovie(""));
    WriteText(Path("helper.dat"), "not a movie");
    // The project names apps.swf as the first movie, a plugin file and a second movie. getMovies()
    // is expected to list only the two movies, apps.swf then other.swf. Initialize runs
    // before.vcs.
    Build("apps.exe", Project("", "apps.swf\nplugin = helper.dat\nmovie = other.swf",
                              "Initialize = before.vcs\nApps = apps.vcs\n"),
          {{"before.vcs", Show("before.txt") + kBeforeMovie}, {"apps.vcs", Show("apps.txt") + kApplication}});
    auto process = Start(Path("apps.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    ClickCommands(frame);
    DWORD code = 1;
    // The close asked for inside the script ends the projector once the
    // script has returned.
    ASSERT_TRUE(process->WaitExit(20000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(RunFolders().empty());

    // The Initialize script ran before any movie was loaded, so each call gives its failure value:
    // 0 total frames, -1 for frame numbers, false for actions, and undefined for values and
    // mappings.
    std::map<std::string, std::string> before = Results(ReadText(Path("before.txt")));
    const std::pair<const char*, const char*> failures[] = {
        {"totalFrames", "number:0"},  /* the player counts no frames */   {"currentFrame", "number:-1"},
        {"isPlaying", "object:false"},       {"getVariable", "undefined:undefined"},
        {"tFrame", "number:-1"},              {"tLabel", "undefined:undefined"},
        {"tNum", "undefined:undefined"},      {"gotoFrame", "object:false"},
        {"map", "undefined:undefined"},       {"bound", "undefined:undefined"},
    };
    for (const auto& failure : failures) EXPECT_EQ(before[failure.first], failure.second) << failure.first;

    std::map<std::string, std::string> results = Results(ReadText(Path("apps.txt")));
    // The main window's handle reaches the script as the number of the frame's HWND.
    EXPECT_EQ(results["mainHandle"], "number:" + std::to_string(uintptr_t(frame)));
    EXPECT_EQ(results["controlParent"], "object:true");
    // Compared ignoring case, as Windows paths are; the directory is expected to end with a
    // backslash.
    EXPECT_EQ(_stricmp(results["appDir"].c_str(), ("string:" + m_folder + "\\").c_str()), 0) << results["appDir"];
    EXPECT_EQ(results["movieCount"], "number:2");
    EXPECT_EQ(results["movie0"], "string:apps.swf");
    EXPECT_EQ(results["movie1"], "string:other.swf");
    EXPECT_EQ(results["profile"], "string:42");
    EXPECT_EQ(results["profileMissing"], "undefined:undefined");
    EXPECT_EQ(results["onClose"], "string:ran");
    EXPECT_EQ(results["afterClose"], "string:close pending");

    // The profile's key is the one the project's ID names.
    HKEY tests = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vosca Tests", 0, KEY_READ, &tests), ERROR_SUCCESS);
    char name[256];
    std::string stored;
    // Collects name=value for every subkey that holds Scores\best. Exactly one may hold it: the
    // first name must start with "Projector ", and everything from the first '=' must be just
    // "=42", which a second entry would extend.
    for (DWORD i = 0; RegEnumKeyA(tests, i, name, sizeof name) == ERROR_SUCCESS; i++) {
        char value[64] = "";
        DWORD size = sizeof value;
        if (RegGetValueA(tests, (std::string(name) + "\\Scores").c_str(), "best", RRF_RT_REG_SZ, nullptr, value,
                         &size) == ERROR_SUCCESS)
            stored += std::string(name) + "=" + value;
    }
    RegCloseKey(tests);
    EXPECT_EQ(stored.substr(0, 10), "Projector ");
    EXPECT_EQ(stored.substr(stored.find('=')), "=42");
}

// FlashTextKind sorts a movie text into 'i', 'f', 'b' or 's' and fills the matching output. An
// optional sign and digits within int32 give 'i': 2147483647 fits, while 4294967296 becomes 'f'. A
// decimal point or exponent gives 'f', and only lower-case true and false give 'b'. Leading
// spaces, hex, inf, a lone sign and two points all stay text.
TEST(FlashBindings, TextKindsAndBuckets) {
    struct Case {
        const char* text;
        char kind;
        const char* value;
    };
    const Case cases[] = {
        {"12", 'i', "12"},         {"-7", 'i', "-7"},      {"+3", 'i', "3"},        {"1.5", 'f', "1.5"},
        {"2e3", 'f', "2000"},      {"12px", 's', "12px"},  {"true", 'b', "1"},      {"false", 'b', "0"},
        {"True", 's', "True"},     {"", 's', ""},          {" 12", 's', " 12"},     {"0x10", 's', "0x10"},
        {"inf", 's', "inf"},       {"-", 's', "-"},        {"1.2.3", 's', "1.2.3"}, {"4294967296", 'f', "4294967296"},
        {"2147483647", 'i', "2147483647"},
    };
    for (const Case& c : cases) {
        bool boolean = false;
        int32_t integer = 0;
        double number = 0;
        char kind = FlashTextKind(c.text, &boolean, &integer, &number);
        EXPECT_EQ(kind, c.kind) << c.text;
        std::ostringstream value;
        // Twelve significant digits print 4294967296 in full, where the default six would give
        // 4.29497e+09.
        value.precision(12);
        // Without boolalpha a bool streams as 1 or 0, hence the expected texts "1" and "0".
        if (kind == 'b') value << boolean;
        if (kind == 'i') value << integer;
        if (kind == 'f') value << number;
        if (kind == 's') value << c.text;
        EXPECT_EQ(value.str(), c.value) << c.text;
    }
    // The hash of each byte plus 32: spellings differing in case fall apart.
    uint32_t h = 0;
    // Each byte is offset by 32 and cut to eight bits before it is mixed in, and the hash is then
    // taken modulo 17; 'S' becomes 115 while 's' becomes 147.
    for (unsigned char byte : std::string("game.score")) h = (h << 5) ^ (h >> 7) ^ (h >> 16) ^ uint8_t(byte + 32);
    EXPECT_EQ(FlashBindingBucket("game.score"), h % 17);
    // An empty name mixes in nothing, so its hash of 0 falls in bucket 0.
    EXPECT_EQ(FlashBindingBucket(""), 0u);
    EXPECT_NE(FlashBindingBucket("Score"), FlashBindingBucket("score"));
}

}  // namespace
