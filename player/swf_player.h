// Plays a decoded movie: the display lists of the main timeline and its
// sprites, frame navigation, buttons, movie variables and drawing.
#pragma once

#include "player/swf_actions.h"
#include "player/swf_movie.h"
#include "player/swf_raster.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One object on a display list. The main timeline and every placed sprite
// carry their own timeline state, children and variables.
struct SwfDisplayObject {
    uint32_t serial = 0;
    SwfCharacterKind kind = SwfCharacterKind::Sprite;
    uint16_t depth = 0, characterId = 0, clipDepth = 0, ratio = 0;
    SwfMatrix matrix;
    SwfColorTransform color;
    std::string name;
    bool visible = true;
    SwfDisplayObject* parent = nullptr;
    uint32_t level = 0;  // nesting below the main timeline

    const SwfShape* shape = nullptr;
    const SwfButton* button = nullptr;
    uint8_t buttonState = ButtonUp;

    const SwfTimeline* timeline = nullptr;
    int32_t frame = -1;  // 0-based; -1 before the first frame is entered
    bool playing = true;
    uint32_t placedInTick = 0;
    std::map<uint16_t, std::unique_ptr<SwfDisplayObject>> children;
    std::map<std::string, AvmValue> variables;

    // Owned by the player: the index of live objects and the bytes their
    // variables hold.
    std::unordered_map<uint32_t, SwfDisplayObject*>* registry = nullptr;
    uint64_t* variableBytes = nullptr;
    ~SwfDisplayObject();
};

// Mapping of movie pixels to client pixels: client = movie * scale + offset.
struct SwfLayout {
    double scaleX = 1, scaleY = 1, offsetX = 0, offsetY = 0;
};

// The scale modes: 0 show all, 1 no border, 2 exact fit, 3 no scale.
SwfLayout SwfComputeLayout(int32_t scaleMode, double clientWidth, double clientHeight, double movieWidth,
                           double movieHeight);

enum SwfProperty : int32_t {
    PropX = 0, PropY, PropXScale, PropYScale, PropCurrentFrame, PropTotalFrames, PropAlpha, PropVisible,
    PropWidth, PropHeight, PropRotation, PropTarget, PropFramesLoaded, PropName, PropDropTarget, PropUrl,
    PropHighQuality, PropFocusRect, PropSoundBufTime, PropQuality, PropXMouse, PropYMouse, PropCount
};

enum : uint32_t {
    kSwfMaxNesting = 32u,
    kSwfMaxObjects = 20000u,
    kSwfMaxDrawWork = 8000000u,        // edges visited by one drawing or one hit test
    kSwfMaxVariableBytes = 64u << 20,  // text held by the variables of all clips
};

class CSwfPlayer {
public:
    using CommandHandler = std::function<void(const std::string& command, const std::string& arguments)>;

    CSwfPlayer();
    ~CSwfPlayer();
    CSwfPlayer(const CSwfPlayer&) = delete;
    CSwfPlayer& operator=(const CSwfPlayer&) = delete;

    // Loading replaces the current movie; false when the bytes are no movie
    // (the player is then empty).
    bool Load(const uint8_t* data, size_t size);
    bool LoadFile(const std::string& path);
    void Unload();
    bool Loaded() const { return m_root != nullptr; }
    const SwfMovie& Movie() const { return m_movie; }

    // Main timeline. Frame numbers are 0-based.
    void Tick();
    void Play();
    void Stop();
    bool IsPlaying() const;
    void GotoFrame(int32_t frame);
    int32_t CurrentFrame() const;
    int32_t TotalFrames() const;
    void Back();
    void Forward();
    void Rewind();
    bool loop = true;

    // Movie variables ("a.b.name", "/a/b:name", "_root.name").
    bool GetVariable(const std::string& path, std::string& value);
    bool SetVariable(const std::string& path, const std::string& value);

    // Targeted timeline calls on a sprite path ("/", "/a/b", "_root.a").
    bool TGotoFrame(const std::string& target, int32_t frame);
    bool TGotoLabel(const std::string& target, const std::string& label);
    bool TCurrentFrame(const std::string& target, int32_t& frame);
    bool TCurrentLabel(const std::string& target, std::string& label);
    bool TPlay(const std::string& target);
    bool TStopPlay(const std::string& target);
    bool TCallFrame(const std::string& target, int32_t frame);
    bool TCallLabel(const std::string& target, const std::string& label);
    bool TGetProperty(const std::string& target, int32_t property, std::string& value);
    bool TSetProperty(const std::string& target, int32_t property, const std::string& value);
    bool TGetPropertyNum(const std::string& target, int32_t property, double& value);
    bool TSetPropertyNum(const std::string& target, int32_t property, double value);

    // View: client size, scale mode, zoom and pan. Zoom takes either a
    // relative percentage of the current view (10 and above: 50 shows half
    // of it, twice as large; 200 twice as much) or a step count from the
    // whole frame (-9 to 9: each step in doubles the size, each step out
    // halves it); 0 shows the whole frame again.
    void SetViewport(int32_t width, int32_t height, int32_t scaleMode);
    void Zoom(int32_t factor);
    // Whether a button lies under the point, without acting on it.
    bool OverButton(int32_t x, int32_t y);
    void Pan(int32_t x, int32_t y, int32_t mode);
    bool SetZoomRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    SwfLayout Layout() const;

    // Whether the picture may have changed since the last call: the control
    // repaints only then, so that a still movie costs its container nothing.
    // (The viewport is the caller's: it repaints when it changes it.)
    bool TakeChanged() {
        bool changed = m_changed;
        m_changed = false;
        return changed;
    }

    // Draws the current picture into a surface of the viewport's size.
    // backgroundColor is 0xRRGGBB, or -1 for the movie's own colour.
    void Render(CSwfSurface& surface, int32_t backgroundColor) const;

    // Mouse input in client pixels; each returns whether a button is under
    // the pointer (the control shows a hand then).
    bool MouseMove(int32_t x, int32_t y);
    bool MouseDown(int32_t x, int32_t y);
    bool MouseUp(int32_t x, int32_t y);

    // getURL whose target starts with "FSCommand:"; other addresses go to
    // onGetUrl (the control does not navigate).
    CommandHandler onFsCommand;
    CommandHandler onGetUrl;

    // --- used by the action interpreter ---
    uint8_t Version() const { return m_movie.version; }
    uint32_t& ActionBudget() { return m_actionBudget; }
    SwfDisplayObject* Root() { return m_root.get(); }
    SwfDisplayObject* ResolveTarget(SwfDisplayObject* base, const std::string& path);
    std::string TargetPath(const SwfDisplayObject* obj, bool dotted) const;
    AvmValue GetVariableValue(SwfDisplayObject* base, const std::string& path);
    void SetVariableValue(SwfDisplayObject* base, const std::string& path, const AvmValue& value);
    bool EraseVariable(SwfDisplayObject* clip, const std::string& name);
    AvmValue GetPropertyValue(SwfDisplayObject* obj, int32_t property);
    void SetPropertyValue(SwfDisplayObject* obj, int32_t property, const AvmValue& value);
    void GotoClipFrame(SwfDisplayObject* clip, int32_t frame);
    int32_t FindLabel(const SwfDisplayObject* clip, const std::string& label) const;
    void CallFrame(SwfDisplayObject* clip, int32_t frame, uint32_t nesting);
    void GetUrl(const std::string& url, const std::string& target);
    std::string VariableKey(const std::string& name) const;
    uint32_t ElapsedMilliseconds() const { return m_elapsedMs; }
    uint32_t NextRandom() {
        m_randomSeed = m_randomSeed * 1103515245u + 12345u;
        return m_randomSeed >> 8;
    }
    SwfDisplayObject* BySerial(uint32_t serial) const;

private:
    struct PendingActions {
        uint32_t serial;
        const std::vector<uint8_t>* code;
    };

    std::unique_ptr<SwfDisplayObject> NewObject(SwfDisplayObject* parent, const SwfPlace& place);
    void EnterFrame(SwfDisplayObject* clip, int32_t frame);
    void ApplyControl(SwfDisplayObject* clip, const SwfControl& control,
                      std::map<uint16_t, std::unique_ptr<SwfDisplayObject>>* spare);
    void AdvanceClip(SwfDisplayObject* clip);
    void RunPending();
    SwfDisplayObject* FindButtonAt(SwfDisplayObject* clip, const SwfMatrix& toClient, double x, double y);
    void FireButton(SwfDisplayObject* button, uint16_t condition);
    SwfMatrix MovieToClient() const;
    bool ObjectBounds(const SwfDisplayObject* obj, const SwfMatrix& m, double box[4], uint32_t& visits) const;
    void DrawObject(CSwfSurface& surface, const SwfDisplayObject* obj, const SwfMatrix& m,
                    const SwfColorTransform& color) const;
    void DrawCharacter(CSwfSurface& surface, uint16_t characterId, const SwfMatrix& m,
                       const SwfColorTransform& color) const;
    bool SplitVariablePath(SwfDisplayObject* base, const std::string& path, SwfDisplayObject*& target,
                           std::string& name);
    bool StoreVariable(SwfDisplayObject* clip, const std::string& name, const AvmValue& value);
    bool SpendDrawWork(uint64_t work) const;

    SwfMovie m_movie;
    std::unordered_map<uint32_t, SwfDisplayObject*> m_registry;
    uint64_t m_variableBytes = 0;
    mutable uint64_t m_drawWork = 0;
    std::unique_ptr<SwfDisplayObject> m_root;
    uint32_t m_nextSerial = 1;
    uint32_t m_tick = 1;
    uint32_t m_elapsedMs = 0;
    uint32_t m_randomSeed = 12345;
    uint32_t m_actionBudget = kAvmActionsPerFrame;
    std::vector<PendingActions> m_pending;

    int32_t m_clientWidth = 0, m_clientHeight = 0, m_scaleMode = 0;
    double m_view[4] = {0, 0, 0, 0};  // zoomed part of the frame: x, y, width, height in twips

    uint32_t m_hover = 0, m_pressed = 0;
    bool m_changed = true;  // serials of buttons under the pointer / pressed
};
