// Muting the wave-out devices for a run and giving each mute control back
// the state it had, against the system's mixer (under wine the sound
// driver's, on the null audio device the test environment sets up).
#include "shell/system_mute.h"

#include <gtest/gtest.h>
#include <mmsystem.h>

namespace {

// The first mute control of device 0's line 0, found as the projector finds
// it, with its state as the mixer reports it.
struct MuteControl {
    HMIXER mixer = nullptr;
    DWORD id = 0;
    DWORD channels = 1;

    bool Open() {
        if (mixerOpen(&mixer, 0, 0, 0, MIXER_OBJECTF_WAVEOUT) != MMSYSERR_NOERROR) return false;
        MIXERLINEA line{};
        line.cbStruct = sizeof line;
        if (mixerGetLineInfoA(HMIXEROBJ(mixer), &line, MIXER_GETLINEINFOF_LINEID) != MMSYSERR_NOERROR) return false;
        MIXERCONTROLA control{};
        control.cbStruct = sizeof control;
        MIXERLINECONTROLSA query{};
        query.cbStruct = sizeof query;
        query.dwLineID = line.dwLineID;
        query.dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
        query.cControls = 1;
        query.cbmxctrl = sizeof control;
        query.pamxctrl = &control;
        if (mixerGetLineControlsA(HMIXEROBJ(mixer), &query, MIXER_GETLINECONTROLSF_ONEBYTYPE) != MMSYSERR_NOERROR)
            return false;
        id = control.dwControlID;
        channels = (control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : line.cChannels;
        return true;
    }
    ~MuteControl() {
        if (mixer) mixerClose(mixer);
    }
    std::vector<LONG> State() const {
        std::vector<LONG> values(channels, 0);
        MIXERCONTROLDETAILS details{};
        details.cbStruct = sizeof details;
        details.dwControlID = id;
        details.cChannels = channels;
        details.cbDetails = sizeof(MIXERCONTROLDETAILS_BOOLEAN);
        details.paDetails = values.data();
        EXPECT_EQ(mixerGetControlDetailsA(HMIXEROBJ(mixer), &details, MIXER_GETCONTROLDETAILSF_VALUE), 0u);
        for (LONG& value : values) value = value ? 1 : 0;
        return values;
    }
};

// Wine's mixer takes writes to the controls of line 0 (the wave source) and
// keeps reporting the state it had, so whether the device went quiet is not
// seen here; what the record holds, when a write is made and where the
// restore goes are.
TEST(SystemMute, TheRecordKeepsEachControlAndItsStateForTheRestore) {
    if (waveOutGetNumDevs() == 0) GTEST_SKIP() << "no wave-out device here";
    MuteControl control;
    ASSERT_TRUE(control.Open()) << "device 0 offers no mute control on its line 0";
    std::vector<LONG> found = control.State();
    bool muted = found[0] != 0;

    // A setting equal to the state found writes nothing: nothing to undo.
    MuteRecord same;
    EXPECT_FALSE(ApplyMute(&same, true, muted));
    ASSERT_FALSE(same.controls.empty());

    MuteRecord record;
    EXPECT_TRUE(ApplyMute(&record, true, !muted));
    ASSERT_FALSE(record.controls.empty());
    const MuteControlState& first = record.controls[0];
    EXPECT_EQ(first.device, 0u);
    EXPECT_EQ(first.control, control.id);
    EXPECT_EQ(first.channels, found);
    for (const MuteControlState& state : record.controls) EXPECT_FALSE(state.channels.empty());
    EXPECT_EQ(record.controls.size(), same.controls.size());
    EXPECT_TRUE(ApplyMute(&record, false, false));
    EXPECT_EQ(control.State(), found);

    // Restoring an empty record touches nothing.
    MuteRecord empty;
    EXPECT_FALSE(ApplyMute(&empty, false, false));
}

}  // namespace
