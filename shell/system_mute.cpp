/*
 * Mutes the mixers of all wave-out devices and later puts them back. In apply mode ApplyMute lists
 * each device's line-0 mute controls with MuteControls, saves every control's per-channel values
 * in the record and writes the wanted value. In restore mode it reopens each recorded device and
 * writes the saved values back through SetChannels, so a restore only acts after an apply has
 * filled the record.
 */
#include "shell/system_mute.h"

#include <mmsystem.h>

namespace {

bool SetChannels(HMIXEROBJ mixer, DWORD control, std::vector<LONG>& values) {
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = control;
    // values holds one LONG per channel, the layout of MIXERCONTROLDETAILS_BOOLEAN, so the vector
    // serves directly as the details array.
    details.cChannels = DWORD(values.size());
    details.cbDetails = sizeof(MIXERCONTROLDETAILS_BOOLEAN);
    details.paDetails = values.data();
    return mixerSetControlDetails(mixer, &details, MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
}

// Every mute control of the device's line 0, with its channel count.
std::vector<std::pair<DWORD, DWORD>> MuteControls(HMIXEROBJ mixer) {
    std::vector<std::pair<DWORD, DWORD>> found;
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    line.dwLineID = 0;
    if (mixerGetLineInfoA(mixer, &line, MIXER_GETLINEINFOF_LINEID) != MMSYSERR_NOERROR || !line.cControls) return found;
    std::vector<MIXERCONTROLA> controls(line.cControls);
    MIXERLINECONTROLSA list{};
    list.cbStruct = sizeof list;
    list.dwLineID = line.dwLineID;
    list.cControls = line.cControls;
    list.cbmxctrl = sizeof(MIXERCONTROLA);
    list.pamxctrl = controls.data();
    if (mixerGetLineControlsA(mixer, &list, MIXER_GETLINECONTROLSF_ALL) != MMSYSERR_NOERROR) return found;
    // A uniform control takes one value for all channels; otherwise there is one value per channel
    // of the line.
    for (const MIXERCONTROLA& control : controls)
        if (control.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE)
            found.emplace_back(control.dwControlID,
                               (control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : line.cChannels);
    return found;
}

}  // namespace

bool ApplyMute(MuteRecord* record, bool apply, bool mute) {
    UINT devices = waveOutGetNumDevs();
    if (!devices) return false;
    bool changed = false;
    if (!apply) {
        for (MuteControlState& state : record->controls) {
            HMIXER mixer = nullptr;
            if (mixerOpen(&mixer, state.device, 0, 0, MIXER_OBJECTF_WAVEOUT) != MMSYSERR_NOERROR) continue;
            changed |= SetChannels(HMIXEROBJ(mixer), state.control, state.channels);
            mixerClose(mixer);
        }
        return changed;
    }
    // The record is replaced, so a restore returns to the state the latest apply found.
    record->controls.clear();
    for (UINT device = 0; device < devices; device++) {
        HMIXER mixer = nullptr;
        if (mixerOpen(&mixer, device, 0, 0, MIXER_OBJECTF_WAVEOUT) != MMSYSERR_NOERROR) continue;
        for (auto [control, channels] : MuteControls(HMIXEROBJ(mixer))) {
            MuteControlState state;
            state.device = device;
            state.control = control;
            state.channels.assign(channels ? channels : 1, 0);
            MIXERCONTROLDETAILS details{};
            details.cbStruct = sizeof details;
            details.dwControlID = control;
            details.cChannels = DWORD(state.channels.size());
            details.cbDetails = sizeof(MIXERCONTROLDETAILS_BOOLEAN);
            details.paDetails = state.channels.data();
            // A control whose value cannot be read is left out of the record, so a restore does
            // not touch it.
            if (mixerGetControlDetailsA(HMIXEROBJ(mixer), &details, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
                continue;
            // Values are cut to 0 or 1 before comparing: a read of {0, 5} becomes {0, 1}, which
            // differs from mute's {1, 1}, so the control is set.
            for (LONG& value : state.channels) value = value ? 1 : 0;
            std::vector<LONG> wanted(state.channels.size(), mute ? 1 : 0);
            if (wanted != state.channels && SetChannels(HMIXEROBJ(mixer), control, wanted)) changed = true;
            // Recorded even when unchanged or when setting failed, so a restore writes every
            // recorded control back.
            record->controls.push_back(std::move(state));
        }
        mixerClose(mixer);
    }
    return changed;
}
