/*
 * Connects the movie's FSCommand events to one lazily created script interpreter. Compiled script
 * images unpacked from VOSCA resources are cached in a 17-bucket chained table. The bridge also
 * tracks layers that scripts loaded from remote addresses, so that source evaluation, script files
 * and program launches can be refused while a remote movie is present. A nesting counter around
 * every command lets a Vosca_Quit raised inside a running command defer destroying the interpreter
 * until the outermost command returns.
 */
#include "shell/script_bridge.h"

#include "engine/vosca.h"
#include "shell/resource_loader.h"
#include "shell/wex_exception.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

namespace {

// Null until SetShellTraceSink installs a sink, so ShellTrace does nothing by default.
ShellTraceSink g_traceSink = nullptr;

bool SameText(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }

}  // namespace

void SetShellTraceSink(ShellTraceSink sink) { g_traceSink = sink; }

void ShellTrace(const char* format, ...) {
    if (!g_traceSink) return;
    char text[2048];
    va_list values;
    va_start(values, format);
    // Output longer than 2047 characters is cut to fit the buffer; vsnprintf keeps the terminator.
    vsnprintf(text, sizeof text, format, values);
    va_end(values);
    g_traceSink(text);
}

bool IsRemoteAddress(const std::string& address) {
    size_t colon = address.find(':');
    if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(address[0]))) return false;
    for (size_t i = 1; i < colon; i++) {
        unsigned char c = static_cast<unsigned char>(address[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    // The scheme is compared without case, so "FILE:" counts as local too.
    return lstrcmpiA(address.substr(0, colon).c_str(), "file") != 0;
}

uint32_t ScriptCacheBucket(const char* name) {
    uint32_t h = 0;
    for (const unsigned char* b = reinterpret_cast<const unsigned char*>(name); *b; b++)
        h = (h << 5) ^ (h >> 7) ^ (h >> 16) ^ *b;
    return h % CScriptBridge::kBuckets;
}

CScriptBridge::CScriptBridge(CBridgeHost& host, const JsShellOperations* operations)
    : m_host(host), m_operations(operations) {}

CScriptBridge::~CScriptBridge() {
    End();
    // Long chains are unlinked one by one rather than by recursion.
    for (auto& head : m_cache)
        while (head) head = std::move(head->next);
}

void CScriptBridge::End() { DestroyInterpreter(); }

JsInterp* CScriptBridge::EnsureInterpreter() {
    if (!m_interp) {
        m_interp = js_create_interp(nullptr);
        // Operations are installed only on an interpreter that was created. A null result leaves
        // m_interp null, so the next call tries again.
        if (m_interp) js_shell_set_operations(m_interp, m_operations);
    }
    return m_interp;
}

void CScriptBridge::DestroyInterpreter() {
    if (!m_interp) return;
    js_shell_set_operations(m_interp, nullptr);
    js_destroy_interp(m_interp);
    m_interp = nullptr;
}

void CScriptBridge::Finish(int result) {
    // A zero result means failure, and the interpreter's error message is traced. A blank line
    // then ends every run's trace.
    if (!result) ShellTrace("%s\r\n", js_error_message(m_interp));
    ShellTrace("\r\n");
}

void CScriptBridge::OnFSCommand(const char* command, const char* arguments) {
    if (!command) return;
    if (!arguments) arguments = "";
    // Every command, recognised or not, is counted while it runs. The decrement at the end pairs
    // with this one.
    m_nesting++;
    if (SameText(command, "Vosca_Quit")) {
        // Inside a nested command, such as one raised by a running script, destroying now would
        // remove the interpreter under that script, so the destruction waits.
        if (m_nesting > 1)
            m_quitPending = true;
        else
            DestroyInterpreter();
    } else if (SameText(command, "Vosca_Run")) {
        ShellTrace("FSCommand(\"%s\", \"%s\")\r\n", command, arguments);
        uint32_t length = 0;
        const uint8_t* image = FindScriptImage(arguments, &length);
        if (!image) {
            ShellTrace("Warning: Vosca Script \"%s\" not found.\r\n", arguments);
            ShellTrace("\r\n");
        } else if (JsInterp* interp = EnsureInterpreter()) {
            Finish(js_execute_byte_code(interp, image, length));
        }
    } else if (SameText(command, "Vosca_Eval") || SameText(command, "Vosca_File") || SameText(command, "exec")) {
        // A movie from a remote address must not run source, files or programs.
        if (IsRemoteMovieLoaded()) {
            ShellTrace("Refused: FSCommand(\"%s\") from a remote movie.\r\n", command);
        } else if (SameText(command, "exec")) {
            // The argument string is the command line, started without waiting for it to finish.
            WinExec(arguments, SW_SHOWNORMAL);
        } else {
            ShellTrace("FSCommand(\"%s\", \"%s\")\r\n", command, arguments);
            if (JsInterp* interp = EnsureInterpreter())
                Finish(SameText(command, "Vosca_Eval") ? js_eval(interp, arguments) : js_eval_file(interp, arguments));
        }
    } else if (SameText(command, "quit")) {
        m_host.RequestClose();
    } else if (SameText(command, "fullscreen")) {
        if (SameText(arguments, "true"))
            m_host.ShowFullScreen(true);
        else if (SameText(arguments, "false"))
            m_host.ShowFullScreen(false);
    }
    // A deferred quit is carried out only when the outermost command ends.
    if (--m_nesting == 0 && m_quitPending) {
        m_quitPending = false;
        DestroyInterpreter();
    }
}

void CScriptBridge::NoteMovieLoad(int32_t layer, const std::string& address, bool loaded) {
    // A remote address marks the layer even if the load did not happen. A local address clears the
    // mark only when it loaded, so a failed local load keeps an earlier remote mark.
    if (IsRemoteAddress(address))
        m_remoteLayers.insert(layer);
    else if (loaded)
        m_remoteLayers.erase(layer);
}

bool CScriptBridge::IsRemoteMovieLoaded() { return !m_remoteLayers.empty() || m_host.IsRemoteMovieLoaded(); }

const uint8_t* CScriptBridge::FindScriptImage(const char* name, uint32_t* length) {
    uint32_t bucket = ScriptCacheBucket(name);
    for (CacheNode* node = m_cache[bucket].get(); node; node = node->next.get()) {
        // Names match without case. The image stays owned by its cache node, so the returned
        // pointer lives as long as the bridge does.
        if (SameText(node->name.c_str(), name)) {
            *length = uint32_t(node->image.size());
            return node->image.data();
        }
    }
    // A failed or empty lookup is not cached: the node is dropped, and the next request for that
    // name loads the resource again.
    auto node = std::make_unique<CacheNode>();
    try {
        // An unpack failure has been reported by the loader.
        if (!LoadPackedResource(name, kScriptResourceType, &node->image) || node->image.empty()) return nullptr;
    } catch (CException* missing) {
        // A missing resource throws a heap exception, which is deleted here; the caller sees null,
        // the same as for a name that was not found.
        missing->Delete();
        return nullptr;
    }
    node->name = name;
    // New nodes go to the front of their chain.
    node->next = std::move(m_cache[bucket]);
    m_cache[bucket] = std::move(node);
    *length = uint32_t(m_cache[bucket]->image.size());
    return m_cache[bucket]->image.data();
}

bool CScriptBridge::RunStartupScript() {
    OnFSCommand("Vosca_Run", "Initialize");
    // Without an interpreter, because none was created or Initialize ended with Vosca_Quit,
    // start-up goes on.
    if (!m_interp) return true;
    JsValue result;
    js_result(m_interp, &result);
    // Only a boolean false stops start-up; true, or any other type of value, continues.
    return result.tag != VT_BOOLEAN || result.u.boolean != 0;
}
