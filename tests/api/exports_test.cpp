// The shared library exports exactly the js_* interface: read from the PE
// export directory of vosca.dll on Windows, through the dynamic linker of
// libvosca.so elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "api_test_support.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace {

// Kept in byte order, because the Windows test sorts the exported names before comparing the two
// vectors for equality.
const std::vector<std::string> INTERFACE = {
  "js_compile", "js_compile_data_to_byte_code", "js_compile_to_byte_code", "js_create_interp",
  "js_define_module", "js_destroy_interp", "js_error_message", "js_eval", "js_eval_data",
  "js_eval_file", "js_eval_javascript_file", "js_execute_byte_code", "js_execute_byte_code_file",
  "js_get_options", "js_get_var", "js_init_default_options", "js_result", "js_set_options",
  "js_set_var", "js_type_make_array", "js_type_make_string",
};

std::string libraryPath()
{
  // The build supplies the library path as a macro.
  std::string path = VOSCA_SHARED_LIBRARY;
#if defined(_WIN32)
  if (!path.empty() && path[0] == '/')
    path = "Z:" + path;  // the build tree as wine's Unix drive
#endif
  return path;
}

#if defined(_WIN32)

// Reads a little-endian field of 1 to 4 bytes, throwing past the end of the file so a truncated
// image fails the test. For example, bytes 34 12 give 0x1234.
uint32_t le(const std::vector<uint8_t> &b, size_t at, int bytes)
{
  if (at + (size_t)bytes > b.size())
    throw std::out_of_range("PE field outside the file");
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = (v << 8) | b[at + (size_t)i];
  return v;
}

// Names of the export directory of a PE image.
std::vector<std::string> exportedNames(const std::vector<uint8_t> &pe)
{
  // The word at 0x3C gives the offset of the NT headers, which must start with the PE signature.
  uint32_t nt = le(pe, 0x3C, 4);
  if (le(pe, nt, 4) != 0x00004550u)
    throw std::runtime_error("no PE signature");
  // The COFF header holds the section count at +6 and the optional header's size at +20; the
  // optional header starts at +24.
  uint32_t sections = le(pe, nt + 6, 2);
  uint32_t optional_size = le(pe, nt + 20, 2);
  size_t optional = nt + 24;
  uint32_t magic = le(pe, optional, 2);
  // Magic 0x20b marks PE32+, whose data directories begin 112 bytes into the optional header,
  // against 96 for PE32. The export directory is the first entry.
  size_t directories = optional + (magic == 0x20b ? 112 : 96);
  uint32_t export_rva = le(pe, directories, 4);
  size_t section_table = optional + optional_size;
  // Maps an RVA to a file offset through the section that contains it. For example, a section at
  // VA 0x2000 with raw offset 0x400 maps RVA 0x2010 to 0x410.
  auto offset_of = [&](uint32_t rva) -> size_t {
    for (uint32_t i = 0; i < sections; ++i) {
      size_t s = section_table + 40 * (size_t)i;
      uint32_t virtual_size = le(pe, s + 8, 4), virtual_address = le(pe, s + 12, 4);
      uint32_t raw_offset = le(pe, s + 20, 4);
      if (rva >= virtual_address && rva < virtual_address + virtual_size)
        return raw_offset + (rva - virtual_address);
    }
    throw std::runtime_error("RVA outside every section");
  };
  size_t directory = offset_of(export_rva);
  // The export directory holds the number of names at +24 and the RVA of the name pointer table at
  // +32.
  uint32_t count = le(pe, directory + 24, 4);
  size_t names = offset_of(le(pe, directory + 32, 4));
  std::vector<std::string> result;
  for (uint32_t i = 0; i < count; ++i) {
    size_t name = offset_of(le(pe, names + 4 * (size_t)i, 4));
    std::string text;
    // Copies the name up to its zero or the end of the file.
    while (name < pe.size() && pe[name])
      text += (char)pe[name++];
    result.push_back(text);
  }
  return result;
}

TEST(Exports, DllExportsExactlyTheInterface)
{
  std::vector<uint8_t> dll = api_test::readFile(libraryPath());
  ASSERT_FALSE(dll.empty()) << libraryPath();
  std::vector<std::string> names = exportedNames(dll);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, INTERFACE);
}

#else

TEST(Exports, SharedLibraryExportsTheInterfaceAndHidesTheRest)
{
  // RTLD_NOW resolves everything at load, and RTLD_LOCAL keeps the library's symbols out of the
  // global namespace.
  void *library = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const std::string &name : INTERFACE)
    EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
  // internal routines keep hidden visibility (C++ names of engine helpers)
  for (const char *hidden : {"_Z12js_vm_createj", "_Z13js_image_readPKhmPPKc", "_Z9js_internP4JsVMPKcj"})
    EXPECT_EQ(dlsym(library, hidden), nullptr) << hidden;

  // the exported entry points work through the shared library
  using Create = JsInterp *(*)(const JsInterpOptions *);
  using Eval = int (*)(JsInterp *, const char *);
  using Destroy = void (*)(JsInterp *);
  auto create = (Create)dlsym(library, "js_create_interp");
  auto eval = (Eval)dlsym(library, "js_eval");
  auto destroy = (Destroy)dlsym(library, "js_destroy_interp");
  // The entry points are called through the dlsym pointers to show they work from the shared
  // library.
  JsInterp *interp = create(nullptr);
  ASSERT_NE(interp, nullptr);
  EXPECT_EQ(eval(interp, "1 + 1;"), 1);
  destroy(interp);
  dlclose(library);
}

#endif

}  // namespace
