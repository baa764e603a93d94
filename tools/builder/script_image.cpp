/*
 * Produces and checks the compiled script images stored as VOSCA resources. CompileScript runs the
 * engine's byte-code compiler on source text in a fresh interpreter. CheckScriptImage walks the
 * section table of an image compiled elsewhere.
 */
#include "tools/builder/script_image.h"

#include "engine/vosca.h"

#include <cstring>

bool CompileScript(const std::vector<uint8_t>& source, std::vector<uint8_t>* image, std::string* error) {
    JsInterp* interp = js_create_interp(nullptr);
    if (!interp) {
        *error = "the script engine could not start";
        return false;
    }
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    // The compiled bytes are copied into image before js_destroy_interp runs, and the interpreter
    // is destroyed on both paths.
    bool ok = js_compile_data_to_byte_code(interp, reinterpret_cast<const char*>(source.data()),
                                           uint32_t(source.size()), &bytes, &length) != 0;
    if (ok) {
        image->assign(bytes, bytes + length);
    } else {
        *error = js_error_message(interp);
        while (!error->empty() && (error->back() == '\n' || error->back() == '\r')) error->pop_back();
        size_t newline;
        while ((newline = error->find('\n')) != std::string::npos) error->replace(newline, 1, "; ");
    }
    js_destroy_interp(interp);
    return ok;
}

bool CheckScriptImage(const std::vector<uint8_t>& image, std::string* error) {
    *error = "not a compiled script image";
    size_t start = 0;
    // A first line starting with '#' is skipped, and the magic must follow that line's newline.
    // Without a newline the image is refused.
    if (!image.empty() && image[0] == '#') {
        const void* newline = std::memchr(image.data(), '\n', image.size());
        if (!newline) return false;
        start = size_t(static_cast<const uint8_t*>(newline) - image.data()) + 1;
    }
    size_t length = image.size() - start;
    const uint8_t* base = image.data() + start;
    auto word = [&](size_t at) {
        return uint32_t(base[at]) | uint32_t(base[at + 1]) << 8 | uint32_t(base[at + 2]) << 16 |
               uint32_t(base[at + 3]) << 24;
    };
    if (length < 8 || std::memcmp(base, "VS1b", 4) != 0) return false;
    bool seen[4] = {false, false, false, false};
    // Each entry is three little-endian words: kind in the low byte, then offset, then size. For
    // example, offset 100 with size 40 needs at least 140 bytes after the start. A word 0xFFFFFFFF
    // ends the table, and running off the end before it is a failure.
    for (size_t at = 4;; at += 12) {
        if (at + 4 > length) return false;
        if (word(at) == 0xFFFFFFFFu) break;
        if (at + 12 > length) return false;
        uint32_t kind = word(at) & 0xFF, offset = word(at + 4), size = word(at + 8);
        if (kind > 3 || seen[kind] || uint64_t(offset) + size > length) return false;
        seen[kind] = true;
    }
    error->clear();
    return true;
}
