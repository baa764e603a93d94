// vosca: runs, evaluates and compiles Vosca Script from the command line.
// A thin program over the js_* interface; it only adds where the output goes:
// the trace output to stdout, warnings (with -w) and errors to stderr.
#include "compiler/driver.h"
#include "engine/convert.h"
#include "engine/image.h"
#include "engine/vm.h"
#include "engine/vosca.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kUsageText[] =
    "usage: vosca [options] FILE      run a source (.vcs) or compiled (.vcb) script\n"
    "       vosca [options] -e TEXT   evaluate a source text\n"
    "options:\n"
    "  -r        print the run's result value on stdout\n"
    "  -c OUT    compile FILE to the image OUT instead of running it\n"
    "  -l OUT    write the assembler listing of FILE to OUT instead of running it\n"
    "            (with -c both are written)\n"
    "  -g        compile with line information: runtime errors name file and line\n"
    "  -w        show compiler and runtime warnings on stderr\n"
    "  -h        show this text\n"
    "exit status: 0 success, 1 compilation or run failed, 2 usage error or unreadable file\n";

enum ExitStatus { kSuccess = 0, kFailed = 1, kUsage = 2 };

struct Options {
  bool printResult = false;
  bool debugInfo = false;
  bool warnings = false;
  const char *text = nullptr;
  const char *file = nullptr;
  const char *imageOut = nullptr;
  const char *listingOut = nullptr;
};

// Writes an argument vector (element 0 the count) as text separated by blanks.
void writeValues(JsVM *vm, JsValue *args, FILE *out) {
  int32_t count = args[0].u.integer;
  for (int32_t i = 1; i <= count; ++i) {
    JsValue text;
    js_to_string(vm, &args[i], &text);
    if (i > 1) fputc(' ', out);
    fwrite(text.u.string->bytes, 1, text.u.string->length, out);
  }
  fputc('\n', out);
}

void traceToStdout(JsVM *vm, JsValue *args) { writeValues(vm, args, stdout); }

void discardWarning(JsVM *, JsValue *) {}

void warningToStderr(JsVM *vm, JsValue *args) {
  fflush(stdout);
  writeValues(vm, args, stderr);
}

// The result as text; converting may run a script's toString, so it runs
// under the machine's protection like any host call.
void printResultBody(JsVM *vm, void *) {
  JsValue result = vm->result, text;
  js_to_string(vm, &result, &text);
  fwrite(text.u.string->bytes, 1, text.u.string->length, stdout);
  fputc('\n', stdout);
}

void writeError(const char *text) {
  size_t length = strlen(text);
  fflush(stdout);
  fputs(text, stderr);
  if (length == 0 || text[length - 1] != '\n') fputc('\n', stderr);
}

// Compiler messages (warnings of a successful compilation) to stderr.
void writeCompilerWarnings(JsInterp *interp) {
  const char *messages = js_compile_messages(interp->vm);
  if (messages && *messages) {
    fflush(stdout);
    fputs(messages, stderr);
  }
}

bool parseArguments(int argc, char **argv, Options *options, int *status) {
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    auto value = [&](const char **slot) {
      if (i + 1 >= argc) return false;
      *slot = argv[++i];
      return true;
    };
    bool ok = true;
    if (!strcmp(arg, "-h") || !strcmp(arg, "--help")) {
      fputs(kUsageText, stdout);
      *status = kSuccess;
      return false;
    } else if (!strcmp(arg, "-r")) options->printResult = true;
    else if (!strcmp(arg, "-g")) options->debugInfo = true;
    else if (!strcmp(arg, "-w")) options->warnings = true;
    else if (!strcmp(arg, "-e")) ok = value(&options->text);
    else if (!strcmp(arg, "-c")) ok = value(&options->imageOut);
    else if (!strcmp(arg, "-l")) ok = value(&options->listingOut);
    else if (arg[0] == '-' && arg[1] != '\0') {
      fprintf(stderr, "vosca: unknown option %s\n%s", arg, kUsageText);
      *status = kUsage;
      return false;
    } else if (!options->file) options->file = arg;
    else ok = false;
    if (!ok) {
      fprintf(stderr, "vosca: %s\n%s", i + 1 >= argc ? "missing argument" : "too many files", kUsageText);
      *status = kUsage;
      return false;
    }
  }
  bool compileOnly = options->imageOut || options->listingOut;
  if ((options->text != nullptr) == (options->file != nullptr) || (compileOnly && !options->file)) {
    fputs(kUsageText, stderr);
    *status = kUsage;
    return false;
  }
  return true;
}

bool readable(const char *path) {
  FILE *file = fopen(path, "rb");
  if (!file) return false;
  fclose(file);
  return true;
}

int run(const Options &options) {
  JsInterpOptions interpOptions;
  js_init_default_options(&interpOptions);
  if (options.debugInfo) interpOptions.flags |= JS_OPTION_DEBUG_INFO;
  if (options.warnings)
    interpOptions.flags |= JS_OPTION_WARN_SEMICOLON | JS_OPTION_WARN_LINE_TERMINATOR;
  else
    interpOptions.flags &= ~uint32_t(JS_OPTION_WARN_UNDEFINED);

  JsInterp *interp = js_create_interp(&interpOptions);
  if (!interp) {
    fputs("vosca: cannot create the interpreter\n", stderr);
    return kFailed;
  }
  interp->vm->trace = traceToStdout;
  interp->vm->warning = options.warnings ? warningToStderr : discardWarning;

  int status = kSuccess;
  if (options.imageOut || options.listingOut) {
    if (!js_compile(interp, options.file, options.listingOut, options.imageOut)) {
      writeError(js_error_message(interp));
      status = kFailed;
    } else if (options.warnings) {
      writeCompilerWarnings(interp);
    }
  } else {
    int completed;
    if (options.text) {
      completed = js_eval(interp, options.text);
    } else if (js_is_image_file(options.file)) {
      completed = js_execute_byte_code_file(interp, options.file);
    } else {
      // Compile first so that warnings come before the script's own output.
      uint8_t *image = nullptr;
      uint32_t length = 0;
      completed = js_compile_to_byte_code(interp, options.file, &image, &length);
      if (completed) {
        if (options.warnings) writeCompilerWarnings(interp);
        completed = js_execute_byte_code(interp, image, length);
      }
    }
    if (completed != 1) {
      writeError(js_error_message(interp));
      status = kFailed;
    } else if (options.printResult && !js_vm_protect(interp->vm, printResultBody, nullptr)) {
      writeError(js_error_message(interp));
      status = kFailed;
    }
  }
  fflush(stdout);
  js_destroy_interp(interp);
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  Options options;
  int status = kUsage;
  if (!parseArguments(argc, argv, &options, &status)) return status;
  if (options.file && !readable(options.file)) {
    fprintf(stderr, "vosca: cannot read %s\n", options.file);
    return kUsage;
  }
  return run(options);
}
