#ifndef VOSCA_HOST_MCI_H
#define VOSCA_HOST_MCI_H

struct JsVM;

/* MCI: media playback and recording through the Media Control Interface,
 * each instance with a hidden window of its own for the device's
 * notifications and video. */
void js_register_mci(JsVM *vm);

#endif
