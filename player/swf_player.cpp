/*
 * Loads a movie through SwfReadMovie and plays it as a tree of display objects rooted at _level0:
 * Tick advances every playing timeline, EnterFrame replays display-list commands and queues each
 * frame's action blocks, and RunPending then runs them through the interpreter. Objects are found
 * by serial in m_registry, so queued actions and button handlers skip any object that was
 * destroyed in the meantime. Each outside entry point (Load, Tick, the goto and mouse calls)
 * refills m_actionBudget, which actions, frame replays and measuring all draw from. The same class
 * resolves target paths, holds variables within a byte limit, maps properties onto matrices, and
 * handles zoom, pan, drawing and button hit-tests, with m_drawWork bounding each picture.
 */
#include "player/swf_player.h"

#include "player/swf_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Children are cleared first, so the whole subtree is destroyed and unregistered before this
// object. The object's own variable text is then taken off the shared counter, and its serial is
// removed, so BySerial returns null for it afterwards.
SwfDisplayObject::~SwfDisplayObject() {
    children.clear();
    if (variableBytes)
        for (auto& v : variables) *variableBytes -= v.first.size() + v.second.text.size();
    if (registry) registry->erase(serial);
}

// Mode 0 fits the whole movie (smaller ratio), mode 1 fills the client (larger ratio, cropping),
// mode 2 stretches each axis, and any other mode centres the movie unscaled. For example, a
// 550x400 movie in an 1100x900 client in mode 0 gets m = min(2, 2.25) = 2, a 1100x800 picture, and
// offsets 0 and 50.
SwfLayout SwfComputeLayout(int32_t scaleMode, double cw, double ch, double mw, double mh) {
    SwfLayout l;
    // A movie with no area keeps the default-initialised layout.
    if (mw <= 0 || mh <= 0) return l;
    switch (scaleMode) {
    case 0:
    case 1: {
        double m = scaleMode == 0 ? std::min(cw / mw, ch / mh) : std::max(cw / mw, ch / mh);
        // The scales come from sizes truncated to whole pixels, so scaleX and scaleY can differ
        // slightly even when fitting.
        double sw = std::trunc(m * mw), sh = std::trunc(m * mh);
        l.scaleX = sw / mw;
        l.scaleY = sh / mh;
        l.offsetX = std::trunc((cw - sw) * 0.5);
        l.offsetY = std::trunc((ch - sh) * 0.5);
        break;
    }
    case 2:
        l.scaleX = cw / mw;
        l.scaleY = ch / mh;
        break;
    default:
        l.offsetX = std::trunc((cw - mw) * 0.5);
        l.offsetY = std::trunc((ch - mh) * 0.5);
        break;
    }
    return l;
}

namespace {

const double kPi = 3.14159265358979323846;

// Compares byte by byte through std::tolower; strings of different length never match.
bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Calls segment(x0, y0, x1, y1) for the straight pieces of an edge in
// device space; curves are flattened in steps of about 8 units.
template <typename Segment>
void FlattenEdge(const SwfEdge& e, const SwfMatrix& m, Segment segment) {
    // The endpoints and control point are transformed first, so the step count follows the edge's
    // length in device space.
    double x0, y0, cx, cy, x1, y1;
    m.Apply(e.x0, e.y0, x0, y0);
    m.Apply(e.x1, e.y1, x1, y1);
    m.Apply(e.cx, e.cy, cx, cy);
    int steps = 1;
    if (e.curved) {
        double len = std::hypot(cx - x0, cy - y0) + std::hypot(x1 - cx, y1 - cy);
        // The step count is the control-polygon length / 8 + 1, capped at 32 above 256; a length
        // of 100 gives 13 steps. A straight edge takes one step with t = 1 and u = 0, which lands
        // exactly on the end point and ignores the control point.
        steps = len > 256 ? 32 : int(len / 8) + 1;
    }
    double px = x0, py = y0;
    for (int i = 1; i <= steps; ++i) {
        double t = double(i) / steps, u = 1 - t;
        double qx = u * u * x0 + 2 * u * t * cx + t * t * x1;
        double qy = u * u * y0 + 2 * u * t * cy + t * t * y1;
        segment(px, py, qx, qy);
        px = qx;
        py = qy;
    }
}

// Edges of one fill style, with fill0 edges reversed so that the non-zero
// rule sees every boundary of the area with the same orientation.
void BuildFillEdges(const SwfShape& shape, uint32_t style, const SwfMatrix& m, std::vector<SwfRasterEdge>& out) {
    for (const SwfEdge& e : shape.edges) {
        // An edge with the style on both sides, or on neither, bounds no area of it and is
        // skipped.
        bool left = e.fill0 == style, right = e.fill1 == style;
        if (left == right) continue;
        FlattenEdge(e, m, [&](double px, double py, double qx, double qy) {
            if (left)
                out.push_back({qx, qy, px, py});
            else
                out.push_back({px, py, qx, qy});
        });
    }
}

void BuildStrokeEdges(const SwfShape& shape, uint32_t style, const SwfMatrix& m, std::vector<SwfRasterEdge>& out) {
    // The stroke width follows the square root of the matrix's absolute determinant, its mean area
    // scale; 40 twips at scale 1/20 gives 2 pixels. The floor of 1 keeps hairlines visible. The
    // style must lie in 1..lines.size().
    double scale = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    double width = std::max(1.0, shape.lines[style - 1].width * scale);
    for (const SwfEdge& e : shape.edges) {
        if (e.line != style) continue;
        FlattenEdge(e, m, [&](double px, double py, double qx, double qy) {
            SwfStrokeSegment(out, px, py, qx, qy, width);
        });
    }
}

// Each fill style and each line style is tested as its own area, and the first one containing the
// point answers true.
bool ShapeContains(const SwfShape& shape, const SwfMatrix& m, double x, double y) {
    std::vector<SwfRasterEdge> edges;
    for (uint32_t style = 1; style <= shape.fills.size(); ++style) {
        edges.clear();
        BuildFillEdges(shape, style, m, edges);
        if (SwfRasterContains(edges, x, y, SwfFillRule::NonZero)) return true;
    }
    for (uint32_t style = 1; style <= shape.lines.size(); ++style) {
        edges.clear();
        BuildStrokeEdges(shape, style, m, edges);
        if (SwfRasterContains(edges, x, y, SwfFillRule::NonZero)) return true;
    }
    return false;
}

}  // namespace

CSwfPlayer::CSwfPlayer() = default;

CSwfPlayer::~CSwfPlayer() {
    Unload();
}

// The tree is destroyed before the movie is replaced, because objects point into the movie's
// shapes, buttons and timelines. The pending queue also holds pointers into the movie's action
// code. The registry and byte counter drain through the objects' destructors.
void CSwfPlayer::Unload() {
    m_changed = true;
    m_root.reset();
    m_pending.clear();
    m_movie = SwfMovie();
    m_hover = m_pressed = 0;
}

// A file that cannot be opened unloads the current movie. Reading stops once more than
// kSwfMaxInflatedBytes + 8 bytes have arrived, and whatever was read goes to Load.
bool CSwfPlayer::LoadFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        Unload();
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (bytes.size() > size_t(kSwfMaxInflatedBytes) + 8) break;  // larger than any movie we play
    }
    std::fclose(f);
    return Load(bytes.data(), bytes.size());
}

// The old movie is always unloaded first, so a failed read leaves the player empty, and the movie
// is reset again to drop anything the reader filled in partly.
bool CSwfPlayer::Load(const uint8_t* data, size_t size) {
    Unload();
    if (!SwfReadMovie(data, size, m_movie)) {
        m_movie = SwfMovie();
        return false;
    }
    // The root is wired to the registry and the byte counter like any other object, so its
    // destructor unregisters it and releases its variables.
    m_root.reset(new SwfDisplayObject);
    m_root->serial = m_nextSerial++;
    m_root->registry = &m_registry;
    m_root->variableBytes = &m_variableBytes;
    m_registry[m_root->serial] = m_root.get();
    m_root->timeline = &m_movie.root;
    m_root->name = "_level0";
    // The view starts as the whole frame rectangle: x, y, width, height in twips.
    m_view[0] = m_movie.frameRect.xMin;
    m_view[1] = m_movie.frameRect.yMin;
    m_view[2] = m_movie.frameRect.xMax - m_movie.frameRect.xMin;
    m_view[3] = m_movie.frameRect.yMax - m_movie.frameRect.yMin;
    m_actionBudget = kAvmActionsPerFrame;
    // EnterFrame does nothing when the clip already stands at the frame asked for, so this builds
    // frame 0 only if a new object's frame starts elsewhere.
    EnterFrame(m_root.get(), 0);
    RunPending();
    return true;
}

// ---- timeline ----

std::unique_ptr<SwfDisplayObject> CSwfPlayer::NewObject(SwfDisplayObject* parent, const SwfPlace& place) {
    // Returns null for an unknown character id, for a parent already at kSwfMaxNesting, or when
    // the registry holds kSwfMaxObjects. Otherwise the object is registered at once.
    auto it = m_movie.characters.find(place.characterId);
    if (it == m_movie.characters.end()) return nullptr;
    if (parent->level + 1 > kSwfMaxNesting || m_registry.size() >= kSwfMaxObjects) return nullptr;
    std::unique_ptr<SwfDisplayObject> obj(new SwfDisplayObject);
    obj->serial = m_nextSerial++;
    obj->registry = &m_registry;
    obj->variableBytes = &m_variableBytes;
    m_registry[obj->serial] = obj.get();
    obj->kind = it->second.kind;
    obj->characterId = place.characterId;
    obj->depth = place.depth;
    obj->parent = parent;
    obj->level = parent->level + 1;
    // placedInTick lets AdvanceClip leave a clip alone during the tick that placed it, so a new
    // sprite shows its first frame at least once.
    obj->placedInTick = m_tick;
    switch (obj->kind) {
    case SwfCharacterKind::Shape:
        // These pointers index the movie's vectors and stay valid only while that movie is loaded.
        obj->shape = &m_movie.shapes[it->second.index];
        break;
    case SwfCharacterKind::Button:
        obj->button = &m_movie.buttons[it->second.index];
        break;
    case SwfCharacterKind::Sprite:
        obj->timeline = &m_movie.sprites[it->second.index];
        break;
    }
    return obj;
}

void CSwfPlayer::ApplyControl(SwfDisplayObject* clip, const SwfControl& control,
                              std::map<uint16_t, std::unique_ptr<SwfDisplayObject>>* spare) {
    m_changed = true;
    const SwfPlace& p = control.place;
    // Removing a depth destroys the object there with its whole subtree; an empty depth is left as
    // it is.
    if (control.kind == SwfControl::Remove) {
        clip->children.erase(p.depth);
        return;
    }
    auto it = clip->children.find(p.depth);
    SwfDisplayObject* obj = it == clip->children.end() ? nullptr : it->second.get();
    // A new object is needed when the command carries a character and the depth is empty, the
    // command is not a move, or the move names a different character. A move with the same
    // character only updates the existing object below.
    bool replace = p.hasCharacter && (!obj || !p.move || obj->characterId != p.characterId);
    if (replace) {
        std::unique_ptr<SwfDisplayObject> fresh;
        // spare holds the objects from before a rewind. One with the same character at the same
        // depth is reused, keeping its name, variables and timeline position, but its matrix and
        // colour are reset so that only this command's values apply.
        if (spare) {
            auto old = spare->find(p.depth);
            if (old != spare->end() && old->second->characterId == p.characterId) {
                fresh = std::move(old->second);
                spare->erase(old);
                fresh->matrix = SwfMatrix();
                fresh->color = SwfColorTransform();
            }
        }
        bool isNew = !fresh;
        if (isNew) fresh = NewObject(clip, p);
        // If no object can be made, a plain place still clears the depth, while a move keeps the
        // old object.
        if (!fresh) {
            if (obj && !p.move) clip->children.erase(p.depth);
            return;
        }
        obj = fresh.get();
        // Assigning over an occupied depth destroys the object that was there.
        clip->children[p.depth] = std::move(fresh);
        if (p.hasMatrix) obj->matrix = p.matrix;
        if (p.hasColor) obj->color = p.color;
        if (p.hasName) obj->name = p.name;
        if (p.hasRatio) obj->ratio = p.ratio;
        if (p.hasClipDepth) obj->clipDepth = p.clipDepth;
        // Only newly made sprites are put on their first frame; a reused one keeps its own frame.
        if (isNew && obj->timeline) EnterFrame(obj, 0);
        return;
    }
    if (!obj) return;
    if (p.hasMatrix) obj->matrix = p.matrix;
    if (p.hasColor) obj->color = p.color;
    if (p.hasName) obj->name = p.name;
    if (p.hasRatio) obj->ratio = p.ratio;
    if (p.hasClipDepth) obj->clipDepth = p.clipDepth;
}

// Brings a clip's display list to the given frame and queues that frame's
// actions. Going back rebuilds the list from the first frame, keeping the
// objects that stay at the same depth with the same character.
void CSwfPlayer::EnterFrame(SwfDisplayObject* clip, int32_t frame) {
    const SwfTimeline* tl = clip->timeline;
    if (!tl || tl->frames.empty()) return;
    // The frame is clamped to the timeline, so going to frame 50 of a 10-frame clip lands on frame
    // 9.
    if (frame < 0) frame = 0;
    if (frame >= int32_t(tl->frames.size())) frame = int32_t(tl->frames.size()) - 1;
    if (frame == clip->frame) return;
    m_changed = true;
    // Replaying display-list commands costs from the action budget, so that
    // actions jumping to and fro across a long timeline come to an end.
    size_t applied = 0;
    if (frame < clip->frame) {
        std::map<uint16_t, std::unique_ptr<SwfDisplayObject>> spare;
        // Going back, every child moves to spare and frames 0..frame are replayed. Objects not
        // claimed again are destroyed when spare leaves this block.
        spare.swap(clip->children);
        for (int32_t f = 0; f <= frame; ++f) {
            for (const SwfControl& c : tl->frames[size_t(f)].controls) ApplyControl(clip, c, &spare);
            applied += tl->frames[size_t(f)].controls.size();
        }
    } else {
        // Going forward replays only the frames after the current one.
        for (int32_t f = clip->frame + 1; f <= frame; ++f) {
            for (const SwfControl& c : tl->frames[size_t(f)].controls) ApplyControl(clip, c, nullptr);
            applied += tl->frames[size_t(f)].controls.size();
        }
    }
    // The subtraction stops at zero instead of wrapping below it.
    m_actionBudget = applied >= m_actionBudget ? 0 : m_actionBudget - uint32_t(applied);
    clip->frame = frame;
    // Actions are queued by serial, not run, so they run after the whole display list has settled.
    for (const std::vector<uint8_t>& code : tl->frames[size_t(frame)].actions)
        m_pending.push_back({clip->serial, &code});
}

void CSwfPlayer::AdvanceClip(SwfDisplayObject* clip) {
    // The root stops on its last frame unless loop is set; every other clip wraps to frame 0.
    if (clip->timeline && clip->playing && clip->placedInTick != m_tick) {
        int32_t count = int32_t(clip->timeline->frames.size());
        int32_t next = clip->frame + 1;
        if (next >= count) {
            if (clip == m_root.get() && !loop) {
                clip->playing = false;
                next = clip->frame;
            } else {
                next = 0;
            }
        }
        if (next != clip->frame) {
            // Wrapping to frame 0 goes through EnterFrame's rebuild. A one-frame clip would be
            // refused there because it already stands on frame 0, so its actions are queued
            // directly.
            if (next == 0 && count > 1) {
                EnterFrame(clip, 0);
            } else if (count == 1) {
                // A one-frame clip that loops re-enters its only frame.
                for (const std::vector<uint8_t>& code : clip->timeline->frames[0].actions)
                    m_pending.push_back({clip->serial, &code});
            } else {
                EnterFrame(clip, next);
            }
        }
    }
    // Children with timelines are collected by serial and looked up again before each is advanced,
    // so one that is no longer registered is skipped.
    std::vector<uint32_t> serials;
    for (auto& child : clip->children)
        if (child.second->timeline) serials.push_back(child.second->serial);
    for (uint32_t s : serials)
        if (SwfDisplayObject* child = BySerial(s)) AdvanceClip(child);
}

void CSwfPlayer::RunPending() {
    // Actions may queue more actions (a goto enters a frame); the budget
    // ends any chain that would never settle.
    for (size_t i = 0; i < m_pending.size() && m_actionBudget > 0; ++i) {
        PendingActions p = m_pending[i];
        if (SwfDisplayObject* clip = BySerial(p.serial)) SwfRunActions(*this, clip, *p.code, 0);
    }
    m_pending.clear();
}

SwfDisplayObject* CSwfPlayer::BySerial(uint32_t serial) const {
    auto it = m_registry.find(serial);
    return it == m_registry.end() ? nullptr : it->second;
}

void CSwfPlayer::Tick() {
    if (!m_root) return;
    ++m_tick;
    // A non-positive rate falls back to 12 fps. The step is whole milliseconds: 1000 / 12 adds 83.
    double rate = m_movie.frameRate > 0 ? m_movie.frameRate : 12;
    m_elapsedMs += uint32_t(1000 / rate);
    m_actionBudget = kAvmActionsPerFrame;
    AdvanceClip(m_root.get());
    RunPending();
}

void CSwfPlayer::Play() {
    if (m_root) m_root->playing = true;
}

void CSwfPlayer::Stop() {
    if (m_root) m_root->playing = false;
}

bool CSwfPlayer::IsPlaying() const {
    return m_root && m_root->playing;
}

void CSwfPlayer::GotoClipFrame(SwfDisplayObject* clip, int32_t frame) {
    // Only enters the frame and queues its actions; they run when the caller next calls
    // RunPending.
    EnterFrame(clip, frame);
}

void CSwfPlayer::GotoFrame(int32_t frame) {
    if (!m_root) return;
    // Unlike GotoClipFrame, this refills the budget and runs the queued actions at once.
    m_actionBudget = kAvmActionsPerFrame;
    EnterFrame(m_root.get(), frame);
    RunPending();
}

int32_t CSwfPlayer::CurrentFrame() const {
    return m_root ? m_root->frame : -1;
}

int32_t CSwfPlayer::TotalFrames() const {
    return m_root ? int32_t(m_movie.root.frames.size()) : 0;
}

void CSwfPlayer::Back() {
    if (!m_root) return;
    Stop();
    // At frame 0 this only stops. Forward relies on EnterFrame to clamp past the last frame.
    if (m_root->frame > 0) GotoFrame(m_root->frame - 1);
}

void CSwfPlayer::Forward() {
    if (!m_root) return;
    Stop();
    GotoFrame(m_root->frame + 1);
}

void CSwfPlayer::Rewind() {
    if (!m_root) return;
    Stop();
    GotoFrame(0);
}

int32_t CSwfPlayer::FindLabel(const SwfDisplayObject* clip, const std::string& label) const {
    if (!clip->timeline) return -1;
    for (size_t i = 0; i < clip->timeline->frames.size(); ++i)
        if (!label.empty() && EqualNoCase(clip->timeline->frames[i].label, label)) return int32_t(i);
    return -1;
}

void CSwfPlayer::CallFrame(SwfDisplayObject* clip, int32_t frame, uint32_t nesting) {
    // Runs a frame's actions directly at the given nesting, without entering that frame. The clip
    // is looked up again before each block because an earlier block may remove it.
    if (!clip->timeline || frame < 0 || frame >= int32_t(clip->timeline->frames.size())) return;
    uint32_t serial = clip->serial;
    for (const std::vector<uint8_t>& code : clip->timeline->frames[size_t(frame)].actions) {
        SwfDisplayObject* live = BySerial(serial);
        if (!live) return;
        SwfRunActions(*this, live, code, nesting);
    }
}

void CSwfPlayer::GetUrl(const std::string& url, const std::string& target) {
    static const char kPrefix[] = "fscommand:";
    // The ten-character "fscommand:" prefix matches in any case, and the rest goes to onFsCommand:
    // "FSCommand:quit" passes "quit". Anything else goes to onGetUrl. An unset callback means
    // nothing happens.
    if (url.size() >= 10 && EqualNoCase(url.substr(0, 10), kPrefix)) {
        if (onFsCommand) onFsCommand(url.substr(10), target);
    } else if (onGetUrl) {
        onGetUrl(url, target);
    }
}

// ---- paths and variables ----

std::string CSwfPlayer::VariableKey(const std::string& name) const {
    // Version 7 and later keep names as written; earlier movies fold them to lower case, so
    // "Score" and "score" name the same variable.
    if (m_movie.version >= 7) return name;
    std::string key = name;
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

SwfDisplayObject* CSwfPlayer::ResolveTarget(SwfDisplayObject* base, const std::string& path) {
    if (!m_root) return nullptr;
    // An empty path gives the base itself, and a leading slash starts from the root. Segments end
    // at '/', '.' or ':'; "/a/b" and "a.b" both walk child a, then its child b.
    SwfDisplayObject* obj = base ? base : m_root.get();
    size_t i = 0;
    if (!path.empty() && path[0] == '/') {
        obj = m_root.get();
        i = 1;
    }
    while (i < path.size() && obj) {
        size_t end = i;
        while (end < path.size() && path[end] != '/' && path[end] != '.' && path[end] != ':') ++end;
        std::string part = path.substr(i, end - i);
        // An empty segment before ".." climbs to the parent: "../x" climbs at index 0, skips the
        // '/', and continues with "x" from index 3.
        if (part.empty() && end + 1 < path.size() && path[end] == '.' && path[end + 1] == '.') {
            obj = obj->parent;  // "../" in slash syntax
            i = end + 2;
            if (i < path.size() && path[i] == '/') ++i;
            continue;
        }
        i = end + 1;
        if (part.empty() || part == "this" || part == ".") continue;
        if (EqualNoCase(part, "_root") || EqualNoCase(part, "_level0")) {
            obj = m_root.get();
        } else if (EqualNoCase(part, "_parent")) {
            obj = obj->parent;
        } else {
            SwfDisplayObject* found = nullptr;
            for (auto& child : obj->children) {
                // Children are searched in depth order, so with two of the same name the lowest
                // depth wins. A name that is not found gives null, which ends the walk.
                bool same = m_movie.version >= 7 ? child.second->name == part : EqualNoCase(child.second->name, part);
                if (same) {
                    found = child.second.get();
                    break;
                }
            }
            obj = found;
        }
    }
    return obj;
}

std::string CSwfPlayer::TargetPath(const SwfDisplayObject* obj, bool dotted) const {
    // The chain stops below the parentless root, which adds no segment. A clip b inside a gives
    // "_level0.a.b" dotted and "/a/b" with slashes; the root gives "_level0" or "/".
    std::vector<const SwfDisplayObject*> chain;
    for (const SwfDisplayObject* o = obj; o && o->parent; o = o->parent) chain.push_back(o);
    std::string path = dotted ? "_level0" : "";
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) path += (dotted ? "." : "/") + (*it)->name;
    if (!dotted && path.empty()) path = "/";
    return path;
}

bool CSwfPlayer::SplitVariablePath(SwfDisplayObject* base, const std::string& path, SwfDisplayObject*& target,
                                   std::string& name) {
    // The last ':' splits first, then the last '.', then the last '/'. "/a/b:score" and
    // "a.b.score" name variable "score" on a.b; "/score" cuts at 0 and uses the root.
    size_t cut = path.rfind(':');
    if (cut == std::string::npos) cut = path.rfind('.');
    if (cut == std::string::npos) {
        size_t slash = path.rfind('/');
        if (slash != std::string::npos) cut = slash;  // "/a/b/name" without a colon
    }
    if (cut == std::string::npos) {
        target = base ? base : m_root.get();
        name = path;
    } else {
        target = ResolveTarget(base, cut == 0 ? std::string("/") : path.substr(0, cut));
        name = path.substr(cut + 1);
    }
    // Fails when the target cannot be resolved or the name is empty, as in a path ending with a
    // separator.
    return target != nullptr && !name.empty();
}

AvmValue CSwfPlayer::GetVariableValue(SwfDisplayObject* base, const std::string& path) {
    AvmValue result;
    if (!m_root) return result;
    if (EqualNoCase(path, "$version")) return AvmValue::FromString("WIN 8,0,0,0");
    SwfDisplayObject* target = nullptr;
    std::string name;
    // A path that cannot be split is tried as a clip path; a clip found there is returned as a
    // Clip value holding its dotted path.
    if (!SplitVariablePath(base, path, target, name)) {
        if (SwfDisplayObject* clip = ResolveTarget(base, path)) {
            result.kind = AvmValue::Clip;
            result.text = TargetPath(clip, true);
        }
        return result;
    }
    auto it = target->variables.find(VariableKey(name));
    if (it != target->variables.end()) return it->second;
    // Stored variables win over properties. name is never empty here, since a split only succeeds
    // with a name. The table must list names in the order of the property constants, because its
    // index is passed as the property.
    if (name[0] == '_') {
        static const char* const kNames[PropCount] = {
            "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible",
            "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url",
            "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse"};
        for (int32_t p = 0; p < PropCount; ++p)
            if (EqualNoCase(name, kNames[p])) return GetPropertyValue(target, p);
    }
    // Last of all, the whole path is tried as a clip reference, and anything unresolved stays
    // Undefined.
    if (SwfDisplayObject* clip = ResolveTarget(base, path)) {
        result.kind = AvmValue::Clip;
        result.text = TargetPath(clip, true);
    }
    return result;
}

// Every variable write passes here, so that the text all variables hold
// stays within its bound; a write beyond it is dropped.
bool CSwfPlayer::StoreVariable(SwfDisplayObject* clip, const std::string& name, const AvmValue& value) {
    std::string key = VariableKey(name);
    auto it = clip->variables.find(key);
    // Each variable counts its key plus its text, so a number counts only its key. Replacing
    // "name" = "abc" (7 bytes) with "abcdef" (10) raises the total by 3.
    uint64_t old = it == clip->variables.end() ? 0 : key.size() + it->second.text.size();
    uint64_t now = key.size() + value.text.size();
    // Refused writes change nothing and return false.
    if (m_variableBytes - old + now > kSwfMaxVariableBytes) return false;
    m_variableBytes = m_variableBytes - old + now;
    clip->variables[key] = value;
    return true;
}

bool CSwfPlayer::EraseVariable(SwfDisplayObject* clip, const std::string& name) {
    auto it = clip->variables.find(VariableKey(name));
    if (it == clip->variables.end()) return false;
    // Keeps the total equal to the sum over live variables, as StoreVariable does.
    m_variableBytes -= it->first.size() + it->second.text.size();
    clip->variables.erase(it);
    return true;
}

void CSwfPlayer::SetVariableValue(SwfDisplayObject* base, const std::string& path, const AvmValue& value) {
    SwfDisplayObject* target = nullptr;
    std::string name;
    // An unresolved path or a write over the limit is ignored silently.
    if (SplitVariablePath(base, path, target, name)) StoreVariable(target, name, value);
}

bool CSwfPlayer::GetVariable(const std::string& path, std::string& value) {
    if (!m_root) return false;
    // The budget is refilled because reading _width or _height spends from it.
    m_actionBudget = kAvmActionsPerFrame;
    AvmValue v = GetVariableValue(m_root.get(), path);
    // Undefined values report failure; any other value is converted with the movie's version
    // rules.
    if (v.kind == AvmValue::Undefined) return false;
    value = AvmToString(v, m_movie.version);
    return true;
}

bool CSwfPlayer::SetVariable(const std::string& path, const std::string& value) {
    if (!m_root) return false;
    SwfDisplayObject* target = nullptr;
    std::string name;
    if (!SplitVariablePath(m_root.get(), path, target, name)) return false;
    // The value is always stored as a string. Returns false for a bad path or a write over the
    // limit.
    return StoreVariable(target, name, AvmValue::FromString(value));
}

// ---- properties ----

bool CSwfPlayer::ObjectBounds(const SwfDisplayObject* obj, const SwfMatrix& m, double box[4],
                              uint32_t& visits) const {
    // box is xMin, yMin, xMax, yMax in the space of m. Each object visited spends one of visits,
    // and an exhausted counter returns false, so a large tree is measured only partly. It returns
    // false when nothing with a shape was found.
    bool any = false;
    if (visits == 0) return false;
    --visits;
    auto add = [&](double x, double y) {
        if (!any) {
            box[0] = box[2] = x;
            box[1] = box[3] = y;
            any = true;
        }
        box[0] = std::min(box[0], x);
        box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x);
        box[3] = std::max(box[3], y);
    };
    auto addRect = [&](const SwfRect& r, const SwfMatrix& t) {
        // All four corners are transformed, so rotation widens the box; a child's box is already
        // axis-aligned in the same space, and its two corners are enough.
        double xs[2] = {double(r.xMin), double(r.xMax)}, ys[2] = {double(r.yMin), double(r.yMax)};
        for (double x : xs)
            for (double y : ys) {
                double ox, oy;
                t.Apply(x, y, ox, oy);
                add(ox, oy);
            }
    };
    if (obj->shape) addRect(obj->shape->bounds, m);
    for (auto& child : obj->children) {
        double b[4];
        if (ObjectBounds(child.second.get(), child.second->matrix.Then(m), b, visits)) {
            add(b[0], b[1]);
            add(b[2], b[3]);
        }
    }
    if (obj->button)
        for (const SwfButtonRecord& r : obj->button->records) {
            // A button is measured by the shapes of its up-state records only.
            auto it = m_movie.characters.find(r.characterId);
            if ((r.states & ButtonUp) && it != m_movie.characters.end() && it->second.kind == SwfCharacterKind::Shape)
                addRect(m_movie.shapes[it->second.index].bounds, r.matrix.Then(m));
        }
    return any;
}

AvmValue CSwfPlayer::GetPropertyValue(SwfDisplayObject* obj, int32_t property) {
    const SwfMatrix& m = obj->matrix;
    switch (property) {
    // Positions are twips divided by 20; the scales are the lengths of the matrix columns times
    // 100, so a = 0.5, b = 0 reads as _xscale 50.
    case PropX: return AvmValue::FromNumber(m.tx / 20);
    case PropY: return AvmValue::FromNumber(m.ty / 20);
    case PropXScale: return AvmValue::FromNumber(std::hypot(m.a, m.b) * 100);
    case PropYScale: return AvmValue::FromNumber(std::hypot(m.c, m.d) * 100);
    // The current frame counts from 1 here, and a clip without a timeline reports 1.
    case PropCurrentFrame: return AvmValue::FromNumber(obj->timeline ? obj->frame + 1 : 1);
    case PropTotalFrames:
    case PropFramesLoaded:
        return AvmValue::FromNumber(obj->timeline ? double(obj->timeline->frames.size()) : 1);
    case PropAlpha: return AvmValue::FromNumber(obj->color.mul[3] * 100);
    case PropVisible: return AvmValue::FromNumber(obj->visible ? 1 : 0);
    case PropWidth:
    case PropHeight: {
        // Measuring walks the whole subtree: it costs from the action budget.
        double b[4];
        // Measuring starts from the object's own matrix, not its parents'. At most min(budget,
        // kSwfMaxObjects) objects are visited, and only the visits used are taken off. Bounds of
        // 0..2000 twips under identity read as 100.
        uint32_t visits = std::min<uint32_t>(m_actionBudget, kSwfMaxObjects);
        uint32_t before = visits;
        bool any = ObjectBounds(obj, m, b, visits);
        m_actionBudget -= before - visits;
        if (!any) return AvmValue::FromNumber(0);
        return AvmValue::FromNumber((property == PropWidth ? b[2] - b[0] : b[3] - b[1]) / 20);
    }
    // Rotation is in degrees from atan2, in -180..180.
    case PropRotation: return AvmValue::FromNumber(std::atan2(m.b, m.a) * 180 / kPi);
    case PropTarget: return AvmValue::FromString(TargetPath(obj, false));
    // The root reports an empty _name.
    case PropName: return AvmValue::FromString(obj->parent ? obj->name : "");
    case PropDropTarget:
    case PropUrl: return AvmValue::FromString("");
    case PropHighQuality:
    case PropFocusRect: return AvmValue::FromNumber(1);
    case PropSoundBufTime: return AvmValue::FromNumber(5);
    case PropQuality: return AvmValue::FromString("HIGH");
    case PropXMouse:
    case PropYMouse: return AvmValue::FromNumber(0);
    default: return AvmValue();
    }
}

void CSwfPlayer::SetPropertyValue(SwfDisplayObject* obj, int32_t property, const AvmValue& value) {
    m_changed = true;
    double n = AvmToNumber(value, m_movie.version);
    SwfMatrix& m = obj->matrix;
    // Numeric properties ignore NaN and infinity; _visible and _name do not go through this check.
    bool finite = std::isfinite(n);
    switch (property) {
    case PropX:
        if (finite) m.tx = n * 20;
        break;
    case PropY:
        if (finite) m.ty = n * 20;
        break;
    case PropXScale:
    case PropYScale:
    case PropRotation: {
        if (!finite) break;
        // The matrix is split into x scale, y scale and rotation, one part is replaced, and it is
        // rebuilt without skew or mirroring. Setting _rotation 90 on identity gives a ≈ 0, b = 1,
        // c = -1, d ≈ 0.
        double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
        double rot = std::atan2(m.b, m.a);
        if (property == PropXScale) sx = n / 100;
        if (property == PropYScale) sy = n / 100;
        if (property == PropRotation) rot = n * kPi / 180;
        m.a = sx * std::cos(rot);
        m.b = sx * std::sin(rot);
        m.c = -sy * std::sin(rot);
        m.d = sy * std::cos(rot);
        break;
    }
    case PropAlpha:
        // Only the alpha multiplier changes; the alpha add term stays.
        if (finite) obj->color.mul[3] = n / 100;
        break;
    case PropVisible:
        obj->visible = AvmToBool(value, m_movie.version);
        break;
    case PropName:
        // The root's name cannot be changed. Properties not listed are read-only and are ignored.
        if (obj->parent) obj->name = AvmToString(value, m_movie.version);
        break;
    default:
        break;
    }
}

// ---- targeted calls ----

bool CSwfPlayer::TGotoFrame(const std::string& target, int32_t frame) {
    // Targets resolve from the root and must have a timeline. Actions queued by the goto run
    // before returning.
    SwfDisplayObject* clip = ResolveTarget(m_root.get(), target);
    if (!clip || !clip->timeline) return false;
    m_actionBudget = kAvmActionsPerFrame;
    EnterFrame(clip, frame);
    RunPending();
    return true;
}

bool CSwfPlayer::TGotoLabel(const std::string& target, const std::string& label) {
    SwfDisplayObject* clip = ResolveTarget(m_root.get(), target);
    if (!clip || !clip->timeline) return false;
    // TGotoFrame resolves the target again from the same path.
    int32_t frame = FindLabel(clip, label);
    if (frame < 0) return false;
    return TGotoFrame(target, frame);
}

bool CSwfPlayer::TCurrentFrame(const std::string& target, int32_t& frame) {
    SwfDisplayObject* clip = ResolveTarget(m_root.get(), target);
    if (!clip || !clip->timeline) return false;
    // Reports the 0-based frame, unlike _currentframe.
    frame = clip->frame;
    return true;
}

bool CSwfPlayer::TCurrentLabel(const std::string& target, std::string& label) {
    SwfDisplayObject* clip = ResolveTarget(m_root.get(), target);
    if (!clip || !clip->timeline) return false;
    label.clear();
    // Looks back from the current frame for the nearest label. None still succeeds, with an empty
    // label.
    for (int32_t f = clip->frame; f >= 0; --f)
        if (!clip->timeline->frames[size_t(f)].label.empty()) {
            label = clip->timeline->frames[size_t(f)].label;
            break;
        }
    return true;
}

bool CSwfPlayer::TPlay(const std::string& target) {
    SwfDisplayObject* clip = ResolveTarget(m_root.get(), target);
    if (!clip || !clip->timeline) return false;
    clip->playing = true;
    return true;
}

bool CSwfPlayer::TStopPlay(const std::string& target) {
    SwfDisplayObject* clip = ResolveTarget(m_root.get(), target);
    if (!clip || !clip->timeline) return false;
    clip->playing = false;
    return true;
}

bool CSwfPlayer::TCallFrame(const std::string& target, int32_t frame) {
    SwfDisplayObject* clip = ResolveTarget(m_root.get(), target);
    // Runs a frame's actions without entering the frame, then runs anything those actions queued.
    if (!clip || !clip->timeline || frame < 0 || frame >= int32_t(clip->timeline->frames.size())) return false;
    m_actionBudget = kAvmActionsPerFrame;
    CallFrame(clip, frame, 0);
    RunPending();
    return true;
}

bool CSwfPlayer::TCallLabel(const std::string& target, const std::string& label) {
    SwfDisplayObject* clip = ResolveTarget(m_root.get(), target);
    // A clip without a timeline fails through FindLabel returning -1.
    if (!clip) return false;
    int32_t frame = FindLabel(clip, label);
    return frame >= 0 && TCallFrame(target, frame);
}

bool CSwfPlayer::TGetProperty(const std::string& target, int32_t property, std::string& value) {
    // Valid properties are 0..PropCount-1; this also refills the budget before resolving.
    m_actionBudget = kAvmActionsPerFrame;  // measuring costs from it
    SwfDisplayObject* obj = ResolveTarget(m_root.get(), target);
    if (!obj || property < 0 || property >= PropCount) return false;
    value = AvmToString(GetPropertyValue(obj, property), m_movie.version);
    return true;
}

bool CSwfPlayer::TSetProperty(const std::string& target, int32_t property, const std::string& value) {
    SwfDisplayObject* obj = ResolveTarget(m_root.get(), target);
    if (!obj || property < 0 || property >= PropCount) return false;
    // The string is turned into a number, boolean or name inside SetPropertyValue by the movie's
    // version rules.
    SetPropertyValue(obj, property, AvmValue::FromString(value));
    return true;
}

bool CSwfPlayer::TGetPropertyNum(const std::string& target, int32_t property, double& value) {
    m_actionBudget = kAvmActionsPerFrame;
    SwfDisplayObject* obj = ResolveTarget(m_root.get(), target);
    if (!obj || property < 0 || property >= PropCount) return false;
    value = AvmToNumber(GetPropertyValue(obj, property), m_movie.version);
    return true;
}

bool CSwfPlayer::TSetPropertyNum(const std::string& target, int32_t property, double value) {
    SwfDisplayObject* obj = ResolveTarget(m_root.get(), target);
    if (!obj || property < 0 || property >= PropCount) return false;
    SetPropertyValue(obj, property, AvmValue::FromNumber(value));
    return true;
}

// ---- view ----

void CSwfPlayer::SetViewport(int32_t width, int32_t height, int32_t scaleMode) {
    // Only stored; Layout reads them on each draw and hit-test.
    m_clientWidth = width;
    m_clientHeight = height;
    m_scaleMode = scaleMode;
}

SwfLayout CSwfPlayer::Layout() const {
    return SwfComputeLayout(m_scaleMode, m_clientWidth, m_clientHeight, m_movie.WidthPixels(), m_movie.HeightPixels());
}

// The zoomed view rectangle is stretched over the frame, then the frame is
// laid out in the client area by the scale mode.
SwfMatrix CSwfPlayer::MovieToClient() const {
    // zoom stretches the view rectangle over the frame size and moves the frame origin to 0;
    // toClient turns twips into pixels and applies the layout. With a 0..11000 frame and a view
    // 5500 wide at 0, zoom.a = 2 and x = 5500 maps to 550 pixels at scale 1. A degenerate view
    // only removes the frame origin.
    const SwfRect& f = m_movie.frameRect;
    double fw = f.xMax - f.xMin, fh = f.yMax - f.yMin;
    SwfLayout l = Layout();
    SwfMatrix zoom;
    if (m_view[2] > 0 && m_view[3] > 0 && fw > 0 && fh > 0) {
        zoom.a = fw / m_view[2];
        zoom.d = fh / m_view[3];
        zoom.tx = -m_view[0] * zoom.a;
        zoom.ty = -m_view[1] * zoom.d;
    } else {
        zoom.tx = -f.xMin;
        zoom.ty = -f.yMin;
    }
    SwfMatrix toClient;
    toClient.a = l.scaleX / 20;
    toClient.d = l.scaleY / 20;
    toClient.tx = l.offsetX;
    toClient.ty = l.offsetY;
    return zoom.Then(toClient);
}

void CSwfPlayer::Zoom(int32_t factor) {
    m_changed = true;
    const SwfRect& f = m_movie.frameRect;
    double fw = f.xMax - f.xMin, fh = f.yMax - f.yMin;
    double cx = m_view[0] + m_view[2] / 2, cy = m_view[1] + m_view[3] / 2;
    double w, h;
    // Factor 0 shows the whole frame again. -9..9 sizes the view by powers of two of the frame (1
    // halves it, zooming in; -1 doubles it). 10 or more is a percent of the current view (50
    // halves it). The centre stays, except on reset.
    if (factor == 0) {
        cx = f.xMin + fw / 2;
        cy = f.yMin + fh / 2;
        w = fw;
        h = fh;
    } else if (factor > -10 && factor < 10) {
        double scale = std::ldexp(1.0, -factor);
        w = fw * scale;
        h = fh * scale;
    } else if (factor >= 10) {
        w = m_view[2] * factor / 100.0;
        h = m_view[3] * factor / 100.0;
    } else {
        return;  // no negative percentages
    }
    // At least a pixel and at most a hundred frames: the arithmetic stays finite.
    w = std::min(std::max(w, 20.0), std::max(fw, 20.0) * 100);
    h = std::min(std::max(h, 20.0), std::max(fh, 20.0) * 100);
    m_view[0] = cx - w / 2;
    m_view[1] = cy - h / 2;
    m_view[2] = w;
    m_view[3] = h;
}

void CSwfPlayer::Pan(int32_t x, int32_t y, int32_t mode) {
    m_changed = true;
    double dx, dy;
    if (mode == 1) {  // percent of the view
        // Mode 1 moves by a percent of the view size.
        dx = m_view[2] * x / 100.0;
        dy = m_view[3] * y / 100.0;
    } else {  // client pixels
        SwfMatrix m = MovieToClient();
        // Client pixels become twips by dividing by the client scale: at 1/20, 10 pixels move 200
        // twips.
        dx = m.a != 0 ? x / m.a : 0;
        dy = m.d != 0 ? y / m.d : 0;
    }
    const SwfRect& f = m_movie.frameRect;
    // The left edge stays between xMin - width and xMax, so the view always touches or overlaps
    // the frame; the same holds vertically.
    m_view[0] = std::min(std::max(m_view[0] + dx, double(f.xMin) - m_view[2]), double(f.xMax));
    m_view[1] = std::min(std::max(m_view[1] + dy, double(f.yMin) - m_view[3]), double(f.yMax));
}

bool CSwfPlayer::SetZoomRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Coordinates are twips. Empty or inverted rectangles are refused, and widths are computed in
    // double so the subtraction cannot overflow.
    if (right <= left || bottom <= top) return false;
    m_changed = true;
    m_view[0] = left;
    m_view[1] = top;
    m_view[2] = double(right) - left;
    m_view[3] = double(bottom) - top;
    return true;
}

// ---- drawing ----

// Each style visits every edge of its shape; a picture that would take more
// than the bound is left partly drawn rather than hanging the caller.
bool CSwfPlayer::SpendDrawWork(uint64_t work) const {
    // Work is edges times styles. Once the bound is exceeded the remainder is set to zero, so
    // every later request fails until Render or a mouse call refills it.
    if (work > m_drawWork) {
        m_drawWork = 0;
        return false;
    }
    m_drawWork -= work;
    return true;
}

void CSwfPlayer::DrawCharacter(CSwfSurface& surface, uint16_t characterId, const SwfMatrix& m,
                               const SwfColorTransform& color) const {
    auto it = m_movie.characters.find(characterId);
    // Only shape characters draw. Fills go first, then lines, each in style order, with the colour
    // transform applied to each style's colour.
    if (it == m_movie.characters.end() || it->second.kind != SwfCharacterKind::Shape) return;
    const SwfShape& shape = m_movie.shapes[it->second.index];
    if (!SpendDrawWork(uint64_t(shape.edges.size()) * (shape.fills.size() + shape.lines.size()))) return;
    std::vector<SwfRasterEdge> edges;
    for (uint32_t style = 1; style <= shape.fills.size(); ++style) {
        edges.clear();
        BuildFillEdges(shape, style, m, edges);
        SwfRasterFill(surface, edges, color.Apply(shape.fills[style - 1]), SwfFillRule::NonZero);
    }
    for (uint32_t style = 1; style <= shape.lines.size(); ++style) {
        edges.clear();
        BuildStrokeEdges(shape, style, m, edges);
        SwfRasterFill(surface, edges, color.Apply(shape.lines[style - 1].argb), SwfFillRule::NonZero);
    }
}

void CSwfPlayer::DrawObject(CSwfSurface& surface, const SwfDisplayObject* obj, const SwfMatrix& m,
                            const SwfColorTransform& color) const {
    // The whole subtree of a hidden or masking object is skipped.
    if (!obj->visible || obj->clipDepth != 0) return;  // mask layers are not shown
    if (obj->shape) DrawCharacter(surface, obj->characterId, m, color);
    if (obj->button)
        for (const SwfButtonRecord& r : obj->button->records)
            if (r.states & obj->buttonState) DrawCharacter(surface, r.characterId, r.matrix.Then(m), r.color.Then(color));
    // Children run in ascending depth, so higher depths are painted later and appear on top.
    for (auto& child : obj->children)
        DrawObject(surface, child.second.get(), child.second->matrix.Then(m), child.second->color.Then(color));
}

void CSwfPlayer::Render(CSwfSurface& surface, int32_t backgroundColor) const {
    // The argument wins, then the movie's colour, then white; the result is always opaque.
    int32_t bg = backgroundColor >= 0 ? backgroundColor : m_movie.backgroundColor >= 0 ? m_movie.backgroundColor : 0xFFFFFF;
    surface.Clear(0xFF000000u | (uint32_t(bg) & 0xFFFFFFu));
    m_drawWork = kSwfMaxDrawWork;
    if (m_root) DrawObject(surface, m_root.get(), MovieToClient(), SwfColorTransform());
}

// ---- buttons ----

SwfDisplayObject* CSwfPlayer::FindButtonAt(SwfDisplayObject* clip, const SwfMatrix& m, double x, double y) {
    // Children are tried from the highest depth down, so the topmost hit wins. A button's
    // hit-state records are tested before its children, and invisible objects are skipped with
    // their subtrees. Null is also returned once draw work runs out.
    for (auto it = clip->children.rbegin(); it != clip->children.rend(); ++it) {
        SwfDisplayObject* obj = it->second.get();
        if (!obj->visible) continue;
        SwfMatrix om = obj->matrix.Then(m);
        if (obj->button) {
            for (const SwfButtonRecord& r : obj->button->records) {
                if (!(r.states & ButtonHit)) continue;
                auto c = m_movie.characters.find(r.characterId);
                if (c == m_movie.characters.end() || c->second.kind != SwfCharacterKind::Shape) continue;
                const SwfShape& shape = m_movie.shapes[c->second.index];
                if (!SpendDrawWork(uint64_t(shape.edges.size()) * (shape.fills.size() + shape.lines.size())))
                    return nullptr;
                if (ShapeContains(shape, r.matrix.Then(om), x, y)) return obj;
            }
        }
        if (SwfDisplayObject* inner = FindButtonAt(obj, om, x, y)) return inner;
    }
    return nullptr;
}

void CSwfPlayer::FireButton(SwfDisplayObject* button, uint16_t condition) {
    // A button with no parent fires nothing.
    if (!button->parent) return;
    uint32_t parentSerial = button->parent->serial;
    // Actions come from the movie's button definition, which outlives the object. The parent is
    // their target and is looked up before each block because an earlier block may remove it.
    for (const SwfButtonAction& a : button->button->actions) {
        if (!(a.conditions & condition)) continue;
        SwfDisplayObject* parent = BySerial(parentSerial);
        if (!parent) break;
        SwfRunActions(*this, parent, a.code, 0);
    }
}

bool CSwfPlayer::OverButton(int32_t x, int32_t y) {
    if (!m_root) return false;
    m_drawWork = kSwfMaxDrawWork;
    // Adding 0.5 tests the pixel's centre. No button state changes.
    return FindButtonAt(m_root.get(), MovieToClient(), x + 0.5, y + 0.5) != nullptr;
}

bool CSwfPlayer::MouseMove(int32_t x, int32_t y) {
    if (!m_root) return false;
    m_actionBudget = kAvmActionsPerFrame;
    m_drawWork = kSwfMaxDrawWork;
    SwfDisplayObject* hit = FindButtonAt(m_root.get(), MovieToClient(), x + 0.5, y + 0.5);
    uint32_t hitSerial = hit ? hit->serial : 0;
    // While a button is held, only it tracks the pointer: a state of ButtonDown means it was over,
    // and crossing its edge fires the out or over transition. Otherwise a hover change fires
    // OverUpToIdle on the old button, then IdleToOverUp on the new one.
    if (m_pressed) {
        if (SwfDisplayObject* pressed = BySerial(m_pressed)) {
            bool over = hitSerial == m_pressed;
            bool wasOver = pressed->buttonState == ButtonDown;
            if (over != wasOver) {
                pressed->buttonState = over ? ButtonDown : ButtonUp;
                m_changed = true;
                FireButton(pressed, over ? CondOutDownToOverDown : CondOverDownToOutDown);
            }
        }
    } else if (hitSerial != m_hover) {
        if (SwfDisplayObject* old = BySerial(m_hover)) {
            old->buttonState = ButtonUp;
            m_changed = true;
            FireButton(old, CondOverUpToIdle);
        }
        if (SwfDisplayObject* now = BySerial(hitSerial)) {
            now->buttonState = ButtonOver;
            m_changed = true;
            FireButton(now, CondIdleToOverUp);
        }
    }
    // m_hover follows the pointer even while a press is held, so MouseUp can tell where the
    // release happened.
    m_hover = hitSerial;
    RunPending();
    return hitSerial != 0;
}

bool CSwfPlayer::MouseDown(int32_t x, int32_t y) {
    // Hover is updated first, so the press goes to the button now under the pointer.
    bool over = MouseMove(x, y);
    if (SwfDisplayObject* button = BySerial(m_hover)) {
        m_pressed = m_hover;
        button->buttonState = ButtonDown;
        m_changed = true;
        FireButton(button, CondOverUpToOverDown);
        RunPending();
    }
    return over;
}

bool CSwfPlayer::MouseUp(int32_t x, int32_t y) {
    bool over = MouseMove(x, y);
    if (SwfDisplayObject* pressed = BySerial(m_pressed)) {
        m_pressed = 0;
        // Releasing over the pressed button fires OverDownToOverUp; anywhere else fires
        // OutDownToIdle.
        if (m_hover == pressed->serial) {
            pressed->buttonState = ButtonOver;
            m_changed = true;
            FireButton(pressed, CondOverDownToOverUp);
        } else {
            pressed->buttonState = ButtonUp;
            m_changed = true;
            FireButton(pressed, CondOutDownToIdle);
        }
        RunPending();
    }
    // The press is cleared even when the pressed button is no longer registered.
    m_pressed = 0;
    return over;
}
