// The script bridge: the movie's FSCommand event runs compiled scripts of the
// resources, script source and script files in the run's one interpreter,
// and carries out "quit", "fullscreen" and "exec". It counts the commands in
// progress so that closing never destroys the interpreter under a script.
#pragma once

#include "host/shell_operations.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

// What the bridge asks of the window that hosts it.
class CBridgeHost {
public:
    virtual ~CBridgeHost() = default;
    // A close request as the user's (it waits for running commands).
    virtual void RequestClose() = 0;
    virtual void ShowFullScreen(bool on) = 0;
    // True while the control holds a movie loaded from a remote address.
    virtual bool IsRemoteMovieLoaded() = 0;
};

// The diagnostic trace of the shell: discarded unless a sink is set.
using ShellTraceSink = void (*)(const char* text);
void SetShellTraceSink(ShellTraceSink sink);
void ShellTrace(const char* format, ...);

// True for an address with a scheme other than "file:" (a drive letter is
// no scheme).
bool IsRemoteAddress(const std::string& address);

// The bucket of a name in the script cache.
uint32_t ScriptCacheBucket(const char* name);

class CScriptBridge {
public:
    static constexpr uint32_t kBuckets = 17;

    CScriptBridge(CBridgeHost& host, const JsShellOperations* operations);
    ~CScriptBridge();
    // Destroys the interpreter: before the control's code may go.
    void End();
    CScriptBridge(const CScriptBridge&) = delete;
    CScriptBridge& operator=(const CScriptBridge&) = delete;

    void OnFSCommand(const char* command, const char* arguments);
    // The cached or newly unpacked image of a compiled script, or null.
    const uint8_t* FindScriptImage(const char* name, uint32_t* length);
    // Runs "Initialize"; false only when its last value is false.
    bool RunStartupScript();

    // A load a script asked of the control: a remote address counts from
    // then on (the control loads in its own time, so even a refused call
    // may have started); a local movie that loaded replaces the layer's.
    void NoteMovieLoad(int32_t layer, const std::string& address, bool loaded);
    // True when the host's movie or a layer loaded by a script is remote.
    bool IsRemoteMovieLoaded();

    bool IsClosePending() const { return m_closePending; }
    void SetClosePending(bool flag) { m_closePending = flag; }
    int32_t Nesting() const { return m_nesting; }
    JsInterp* Interpreter() const { return m_interp; }

private:
    struct CacheNode {
        std::string name;
        std::vector<uint8_t> image;
        std::unique_ptr<CacheNode> next;
    };

    // The interpreter, created on first use.
    JsInterp* EnsureInterpreter();
    void DestroyInterpreter();
    void Finish(int result);

    CBridgeHost& m_host;
    const JsShellOperations* m_operations;
    JsInterp* m_interp = nullptr;
    int32_t m_nesting = 0;
    bool m_closePending = false;
    // "Vosca_Quit" inside a running command waits for the outermost one.
    bool m_quitPending = false;
    std::unique_ptr<CacheNode> m_cache[kBuckets];
    // Layers that scripts loaded from remote addresses.
    std::set<int32_t> m_remoteLayers;
};
