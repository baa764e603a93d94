// The AVM1 action interpreter: the stack machine of DoAction blocks and
// button actions. It acts on the player's display objects through CSwfPlayer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SwfDisplayObject;
class CSwfPlayer;

struct AvmValue {
    enum Kind : uint8_t { Undefined, Null, Boolean, Number, String, Clip } kind = Undefined;
    double number = 0;  // Number, and Boolean as 0 or 1
    std::string text;   // String, and the target path of a Clip

    static AvmValue FromNumber(double n) {
        AvmValue v;
        v.kind = Number;
        v.number = n;
        return v;
    }
    static AvmValue FromBool(bool b) {
        AvmValue v;
        v.kind = Boolean;
        v.number = b ? 1 : 0;
        return v;
    }
    static AvmValue FromString(std::string s) {
        AvmValue v;
        v.kind = String;
        v.text = std::move(s);
        return v;
    }
};

// Limits that keep any action code finite.
enum : uint32_t {
    kAvmActionsPerFrame = 200000u,  // shared by every block run in one frame or event
    kAvmMaxStack = 8192u,
    kAvmMaxStringBytes = 64u << 10,  // longer results are cut
    kAvmMaxStackBytes = 16u << 20,   // text held by one block's stack
    kAvmMaxCallNesting = 8u,
};

std::string AvmToString(const AvmValue& v, uint8_t version);
double AvmToNumber(const AvmValue& v, uint8_t version);
bool AvmToBool(const AvmValue& v, uint8_t version);

// Runs one action block with the given clip as its target. Stops at the end
// of the code, an End or Return action, anything malformed, or when the
// player's action budget is used up.
void SwfRunActions(CSwfPlayer& player, SwfDisplayObject* clip, const std::vector<uint8_t>& code, uint32_t nesting);
