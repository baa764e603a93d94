// The projector executable: one application object runs the whole process.
#include "shell/projector_app.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CProjectorApp app;
    return app.Run();
}
