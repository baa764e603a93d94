// Muting the wave-out devices for the run and giving every mute control
// back the state it had: the record keeps each control's identity with its
// state, so the restore reaches the same control whatever else changed.
#pragma once

#include <windows.h>

#include <vector>

struct MuteControlState {
    UINT device = 0;
    DWORD control = 0;
    std::vector<LONG> channels;  // the state found, per channel
};

struct MuteRecord {
    std::vector<MuteControlState> controls;
    bool changed = false;  // the projector's mute differs from what it found
};

// apply: record every mute control's state and set it to `mute`; restore:
// give each recorded control its state back. True when a control changed.
bool ApplyMute(MuteRecord* record, bool apply, bool mute);
