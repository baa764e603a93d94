// builder PROJECT RUNTIME OUTPUT   writes a projector: a copy of RUNTIME with
//                                  the project's resources, renamed to OUTPUT
//                                  only when everything was written
// builder --options FILE PROJECT   writes the project's options file
// builder --dump EXE               prints a projector's resources decoded
#include "tools/builder/dump.h"
#include "tools/builder/project.h"
#include "tools/builder/resource_set.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: builder PROJECT RUNTIME OUTPUT\n"
                 "       builder --options FILE PROJECT\n"
                 "       builder --dump EXE\n");
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "builder: %s\n", message.c_str());
    return 1;
}

// The player library installed beside the builder, when there is one.
std::string DefaultControl() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string control(path, length);
    control = control.substr(0, control.find_last_of("\\/") + 1) + "flash.ocx";
    return GetFileAttributesA(control.c_str()) == INVALID_FILE_ATTRIBUTES ? "" : control;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    if (argc == 3 && std::string(argv[1]) == "--dump") return DumpProjector(argv[2], &error) ? 0 : Fail(error);
    Project project;
    if (argc == 4 && std::string(argv[1]) == "--options") {
        std::vector<uint8_t> bytes;
        if (!ReadProject(argv[3], &project, &error) || !BuildOptionsFile(project, &bytes, &error) ||
            !WriteFileReplacing(argv[2], bytes, &error))
            return Fail(error);
        return 0;
    }
    if (argc != 4 || argv[1][0] == '-') return Usage();
    std::vector<BuiltResource> resources;
    if (!ReadProject(argv[1], &project, &error) || !BuildResources(project, DefaultControl(), &resources, &error) ||
        !WriteProjector(argv[2], argv[3], resources, &error))
        return Fail(error);
    return 0;
}
