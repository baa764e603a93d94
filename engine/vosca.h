#ifndef VOSCA_ENGINE_VOSCA_H
#define VOSCA_ENGINE_VOSCA_H

/* The interpreter interface: the functions a host uses to run Vosca Script.
 * Every function takes the interpreter first, uses the C calling convention
 * and, where it runs a script, returns 1 when the run completed and 0 when
 * it failed (the text is then in js_error_message).
 *
 * The value tags below (VT_NULL, VT_BOOLEAN, ...) share their names with the
 * variant types of the OLE headers, so no source file includes both. Code
 * that uses COM sees script values through engine/value_kinds.h instead
 * (opaque values, kinds named JS_KIND_*), in source files of its own; the
 * rule is written down in host/README.md. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define JS_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define JS_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

#if defined(_WIN32)
#if defined(VOSCA_BUILDING_LIBRARY)
#define JS_API __declspec(dllexport)
#else
#define JS_API
#endif
#define JS_CALL __cdecl
#else
#define JS_API __attribute__((visibility("default")))
#define JS_CALL
#endif

/* Engine records a host meets only through pointers. */
typedef struct JsVM JsVM;
typedef struct JsString JsString;
typedef struct JsArray JsArray;
typedef struct JsPropertyTable JsPropertyTable;
typedef struct JsFunction JsFunction;
typedef struct JsCode JsCode;
typedef struct JsInstance JsInstance;
typedef struct JsBuiltinInfo JsBuiltinInfo;

/* The id of an interned name; members are always compared by id. */
typedef uint32_t JsSymbol;

enum JsValueTag {
  VT_UNDEFINED = 0,
  VT_NULL = 1,
  VT_BOOLEAN = 2,
  VT_INTEGER = 3,   /* signed 32-bit, arithmetic wraps */
  VT_STRING = 4,
  VT_FLOAT = 5,
  VT_ARRAY = 6,
  VT_OBJECT = 7,    /* an object is its property table */
  /* 8 and 9 are reserved: no operation creates them */
  VT_SYMBOL = 10,
  VT_BUILTIN = 11,
  VT_FUNCTION = 12,
  VT_NAN = 13,      /* not-a-number is a tag of its own */
  VT_FRAME = 14,    /* frame bookkeeping, only on the machine stack */
  VT_ARGINFO = 15   /* argument bookkeeping of a frame, only on the stack */
};

/* A script value: a 16-byte record copied by value; the heap parts its
 * payload points at are shared by every copy. */
typedef struct JsValue {
  int32_t tag;
  uint32_t unused;
  union {
    int32_t integer;         /* VT_INTEGER */
    int32_t boolean;         /* VT_BOOLEAN: 0 or 1 */
    JsSymbol symbol;         /* VT_SYMBOL */
    double number;           /* VT_FLOAT */
    JsString *string;        /* VT_STRING */
    JsArray *array;          /* VT_ARRAY */
    JsPropertyTable *object; /* VT_OBJECT */
    JsInstance *instance;    /* VT_BUILTIN */
    JsFunction *function;    /* VT_FUNCTION */
    void *pointer;           /* VT_FRAME, and the symbol node of a fresh global */
    struct {
      uint32_t first;
      uint32_t second;
    } words;                 /* VT_ARGINFO */
  } u;
} JsValue;
JS_STATIC_ASSERT(sizeof(JsValue) == 16, "a script value is 16 bytes on every build");

typedef int (*JsHookRoutine)(int32_t event, uint32_t data);

/* Option flags (offset 12 of the options record). */
enum JsInterpFlag {
  JS_OPTION_MACHINE_BIT_4 = 0x4,       /* copied into the machine, not consulted */
  JS_OPTION_MACHINE_BIT_8 = 0x8,
  JS_OPTION_REWIND_SOURCE = 0x10,
  JS_OPTION_DEBUG_INFO = 0x20,         /* runtime errors name file and line */
  JS_OPTION_WARN_UNDEFINED = 0x200,    /* "using undefined variable" warnings */
  JS_OPTION_WARN_SEMICOLON = 0x1000,
  JS_OPTION_WARN_LINE_TERMINATOR = 0x2000,
  JS_OPTION_DEFAULT_FLAGS = 0x58200
};

/* 48 bytes on 32-bit Windows, in this order: hosts built there pass the
 * record by this layout. */
typedef struct JsInterpOptions {
  uint32_t stack_size;        /* machine stack, in values */
  uint32_t reserved_4;        /* copied, not consulted */
  void *compiler_pointer;     /* non-null sets the compiler's flag 0x1 */
  uint32_t flags;             /* JsInterpFlag */
  uint8_t reserved_16[16];
  JsHookRoutine hook;         /* hook(event, hook_data); non-zero stops the script */
  uint32_t hook_data;
  uint32_t reserved_40;       /* stored in the machine, not consulted */
  uint32_t reserved_44;       /* stored in the machine at creation, not consulted */
} JsInterpOptions;
#if defined(_WIN32) && !defined(_WIN64)
JS_STATIC_ASSERT(sizeof(JsInterpOptions) == 48, "the options record is 48 bytes");
JS_STATIC_ASSERT(offsetof(JsInterpOptions, hook) == 32, "hook routine at offset 32");
JS_STATIC_ASSERT(offsetof(JsInterpOptions, reserved_44) == 44, "last field at offset 44");
#endif

/* One interpreter: its options and its machine. */
typedef struct JsInterp {
  JsInterpOptions options;
  JsVM *vm;
} JsInterp;

/* Defines globals (classes, functions) in an interpreter; it may raise. */
typedef void (*JsModuleRoutine)(JsInterp *interp);

#ifdef __cplusplus
extern "C" {
#endif

JS_API void JS_CALL js_init_default_options(JsInterpOptions *options);
JS_API JsInterp *JS_CALL js_create_interp(const JsInterpOptions *options);
JS_API void JS_CALL js_destroy_interp(JsInterp *interp);
JS_API char *JS_CALL js_error_message(JsInterp *interp);
JS_API void JS_CALL js_result(JsInterp *interp, JsValue *out);

JS_API int JS_CALL js_eval(JsInterp *interp, const char *text);
JS_API int JS_CALL js_eval_data(JsInterp *interp, const char *bytes, uint32_t length);
JS_API int JS_CALL js_eval_file(JsInterp *interp, const char *path);
/* -1 when the file cannot be compiled or its image cannot be read. */
JS_API int JS_CALL js_eval_javascript_file(JsInterp *interp, const char *path);
JS_API int JS_CALL js_execute_byte_code_file(JsInterp *interp, const char *path);
JS_API int JS_CALL js_execute_byte_code(JsInterp *interp, const uint8_t *image, uint32_t length);

/* The image bytes handed out by the two compile-to-byte-code functions stay
 * valid until the next script runs or the interpreter is destroyed. */
JS_API int JS_CALL js_compile(JsInterp *interp, const char *source_path, const char *listing_path,
                              const char *image_path);
JS_API int JS_CALL js_compile_to_byte_code(JsInterp *interp, const char *source_path,
                                           uint8_t **image, uint32_t *length);
JS_API int JS_CALL js_compile_data_to_byte_code(JsInterp *interp, const char *bytes,
                                                uint32_t length, uint8_t **image,
                                                uint32_t *image_length);

JS_API void JS_CALL js_type_make_string(JsInterp *interp, JsValue *out, const char *bytes,
                                        uint32_t length);
JS_API void JS_CALL js_type_make_array(JsInterp *interp, JsValue *out, uint32_t length);
JS_API void JS_CALL js_set_var(JsInterp *interp, const char *name, const JsValue *value);
JS_API void JS_CALL js_get_var(JsInterp *interp, const char *name, JsValue *out);
JS_API void JS_CALL js_get_options(JsInterp *interp, JsInterpOptions *out);
JS_API void JS_CALL js_set_options(JsInterp *interp, const JsInterpOptions *options);
JS_API int JS_CALL js_define_module(JsInterp *interp, JsModuleRoutine routine);

#ifdef __cplusplus
}
#endif

#endif
