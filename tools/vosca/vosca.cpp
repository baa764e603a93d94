// vosca: runs, evaluates and compiles Vosca Script from the command line,
// or offers an interactive prompt. A thin program over the js_* interface
// and the host support; it only adds where the output goes: the trace
// output to stdout, warnings (with -w) and errors to stderr.
#include "engine/vosca.h"
#include "engine/vosca_host.h"
#include "tools/vosca/output.h"
#include "tools/vosca/prompt.h"
#include "tools/vosca/script.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "tools/vosca/shell_table.h"
#else
#include <unistd.h>
#endif

namespace {

const char kUsageText[] =
    "usage: vosca [options] FILE      run a source (.vcs) or compiled (.vcb) script\n"
    "       vosca [options] -         run a script read from standard input\n"
    "       vosca [options] -e TEXT   evaluate a source text\n"
    "       vosca [options]           an interactive prompt (standard input a terminal):\n"
    "                                 each entry runs in one interpreter and its value\n"
    "                                 is printed; the end of input ends it\n"
    "options:\n"
    "  -r        print the run's result value on stdout\n"
    "  -c OUT    compile FILE to the image OUT instead of running it\n"
    "  -l OUT    write the assembler listing of FILE to OUT instead of running it\n"
    "            (with -c both are written)\n"
    "  -g        compile with line information: runtime errors name file and line\n"
    "  -w        show compiler and runtime warnings on stderr\n"
    "  -s N      a machine stack of N values (default 2048): deep recursion needs more\n"
    "  -h        show this text\n"
    "  --version show the version\n"
    "exit status: 0 success, 1 compilation or run failed, 2 usage error or unreadable file\n";

// These are the process exit codes that the usage text lists.
enum ExitStatus { kSuccess = 0, kFailed = 1, kUsage = 2 };

struct Options {
  bool printResult = false;
  bool debugInfo = false;
  bool warnings = false;
  uint32_t stackValues = 0;  // 0: the interpreter's default
  const char *text = nullptr;
  const char *file = nullptr;  // "-" is standard input
  const char *imageOut = nullptr;
  const char *listingOut = nullptr;
};

bool fromStdin(const Options &options) {
  return options.file && !strcmp(options.file, "-");
}

// It always returns false, so a parser step can end with return usageError(...) and leave status 2
// behind. A null message prints only the usage text.
bool usageError(const char *message, int *status) {
  if (message) fprintf(stderr, "vosca: %s\n", message);
  fputs(kUsageText, stderr);
  *status = kUsage;
  return false;
}

bool parseStackSize(const char *text, uint32_t *values) {
  char *end = nullptr;
  errno = 0;
  unsigned long long number = strtoull(text, &end, 10);
  // The first character must be a digit because strtoull accepts leading spaces and a sign: "-1"
  // would wrap to a huge value. "12x" fails on *end, and "0" fails as zero.
  if (text[0] < '0' || text[0] > '9' || *end || errno || number == 0 || number > UINT32_MAX)
    return false;
  *values = (uint32_t)number;
  return true;
}

// A false result means main should exit with *status. For -h and --version that status is 0, or 1
// when stdout cannot be finished.
bool parseArguments(int argc, char **argv, Options *options, int *status) {
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    // The lambda takes the next argument as the option's value, advancing i. It returns false when
    // no argument remains.
    auto value = [&](const char **slot) {
      if (i + 1 >= argc) return false;
      *slot = argv[++i];
      return true;
    };
    bool ok = true;
    const char *stack = nullptr;
    if (!strcmp(arg, "-h") || !strcmp(arg, "--help")) {
      fputs(kUsageText, stdout);
      *status = finishStdout() ? kSuccess : kFailed;
      return false;
    } else if (!strcmp(arg, "--version")) {
      fputs("vosca " VOSCA_VERSION "\n", stdout);
      *status = finishStdout() ? kSuccess : kFailed;
      return false;
    } else if (!strcmp(arg, "-r")) options->printResult = true;
    else if (!strcmp(arg, "-g")) options->debugInfo = true;
    else if (!strcmp(arg, "-w")) options->warnings = true;
    else if (!strcmp(arg, "-e")) ok = value(&options->text);
    else if (!strcmp(arg, "-c")) ok = value(&options->imageOut);
    else if (!strcmp(arg, "-l")) ok = value(&options->listingOut);
    else if (!strcmp(arg, "-s")) {
      ok = value(&stack);
      if (ok && !parseStackSize(stack, &options->stackValues))
        return usageError("-s needs a number of values above 0", status);
    } else if (arg[0] == '-' && arg[1] != '\0') {
      std::string message = std::string("unknown option ") + arg;
      return usageError(message.c_str(), status);
    } else if (!options->file) options->file = arg;
    else ok = false;
    // ok is false either when an option lacked its value or when a second file was given. Both end
    // parsing with status 2.
    if (!ok) return usageError(i + 1 >= argc ? "missing argument" : "too many files", status);
  }
  bool compileOnly = options->imageOut || options->listingOut;
  // -e together with a file gets the usage text with no message.
  if (options->text && options->file) return usageError(nullptr, status);
  // Compiling needs a real path, since js_compile is given options.file, so "-" is refused.
  if (compileOnly && (!options->file || fromStdin(*options)))
    return usageError("-c and -l compile a script file", status);
  return true;
}

// A file that opens but cannot be read (a folder on some systems) is no
// script either.
bool readable(const char *path) {
  FILE *file = fopen(path, "rb");
  if (!file) return false;
  // An empty file still counts as readable: only EOF together with a stream error fails.
  bool ok = !(getc(file) == EOF && ferror(file));
  fclose(file);
  return ok;
}

// On Windows the NUL device counts as a character device, which _isatty
// takes for a terminal; only a console is one.
bool stdinIsTerminal() {
#if defined(_WIN32)
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
#else
  return isatty(fileno(stdin));
#endif
}

bool readStdin(std::string *bytes) {
#if defined(_WIN32)
  // Binary mode keeps the bytes of a compiled image from being changed by text-mode translation.
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  char block[65536];
  size_t got;
  while ((got = fread(block, 1, sizeof block, stdin)) > 0) bytes->append(block, got);
  // The size must stay below UINT32_MAX because runBytes narrows the length to uint32_t.
  return !ferror(stdin) && bytes->size() < UINT32_MAX;
}

JsInterp *createInterp(const Options &options, bool interactive) {
  JsInterpOptions interpOptions;
  js_init_default_options(&interpOptions);
  // A zero stack size keeps the default from js_init_default_options.
  if (options.stackValues) interpOptions.stack_size = options.stackValues;
  if (options.debugInfo) interpOptions.flags |= JS_OPTION_DEBUG_INFO;
  // -w turns on the semicolon and line-terminator warnings. Without it, a one-off run drops the
  // undefined warning, while the prompt keeps the default flags.
  if (options.warnings)
    interpOptions.flags |= JS_OPTION_WARN_SEMICOLON | JS_OPTION_WARN_LINE_TERMINATOR;
  else if (!interactive)
    interpOptions.flags &= ~uint32_t(JS_OPTION_WARN_UNDEFINED);
  JsInterp *interp = js_create_interp(&interpOptions);
  // When a stack size was requested, the failure message names it.
  if (!interp) {
    if (options.stackValues)
      fprintf(stderr, "vosca: cannot create an interpreter with a stack of %u values\n",
              (unsigned)options.stackValues);
    else
      fputs("vosca: cannot create the interpreter\n", stderr);
  }
  return interp;
}

// Runs the script, the text or the compilation the options ask for.
int runOnce(JsInterp *interp, const Options &options) {
  // In compile mode the script is never run. The listing, the image or both are written to the
  // given paths.
  if (options.imageOut || options.listingOut) {
    if (!js_compile(interp, options.file, options.listingOut, options.imageOut)) {
      writeError(js_error_message(interp));
      return kFailed;
    }
    // Warnings are written only after a successful compilation; on failure only the error is
    // shown.
    if (options.warnings) writeCompilerWarnings(interp);
    return kSuccess;
  }
  int completed;
  if (options.text) {
    completed = runSource(interp, options.text, strlen(options.text), options.warnings);
  } else if (fromStdin(options)) {
    std::string bytes;
    if (!readStdin(&bytes)) {
      fputs("vosca: can't read the script from standard input\n", stderr);
      // Unreadable standard input gets status 2, the same as an unreadable script file.
      return kUsage;
    }
    completed = runBytes(interp, bytes.data(), bytes.size(), options.warnings);
  } else {
    completed = runFile(interp, options.file, options.warnings);
  }
  // a script ended by lost output says why below, not "Script halted"
  if (stdoutFailed()) return kFailed;
  // The result is printed only after a completed run, and a failure to write it also counts as a
  // failed run.
  if (!completed || (options.printResult && !js_host_write_result(interp, writeStdout, nullptr))) {
    // When stdout itself has failed, no interpreter error is written on top of that failure.
    if (!stdoutFailed()) writeError(js_error_message(interp));
    return kFailed;
  }
  return kSuccess;
}

}  // namespace

int main(int argc, char **argv) {
#if defined(SIGPIPE)
  // a reader that went away is a failed write, reported like a full disk
  signal(SIGPIPE, SIG_IGN);
#endif
  Options options;
  // The status starts as usage; parseArguments overwrites it on each of its exits.
  int status = kUsage;
  if (!parseArguments(argc, argv, &options, &status)) return status;
  bool interactive = !options.text && !options.file;
  // The prompt needs a terminal, so plain "vosca < script" prints usage and exits 2; "vosca -"
  // must be used instead.
  if (interactive && !stdinIsTerminal()) {
    fputs(kUsageText, stderr);
    return kUsage;
  }
  // The path is checked before the interpreter exists, so a bad path exits 2 rather than 1.
  if (options.file && !fromStdin(options) && !readable(options.file)) {
    fprintf(stderr, "vosca: can't open the script file: %s\n", options.file);
    return kUsage;
  }
  JsInterp *interp = createInterp(options, interactive);
  if (!interp) return kFailed;
  // Warnings go to stderr only with -w or at the prompt; otherwise the warning sink is null and
  // warnings are dropped.
  JsHostOutput output = {writeStdout, options.warnings || interactive ? writeStderr : nullptr,
                         nullptr};
  js_host_set_output(interp, &output);
#if defined(_WIN32)
  // The shell operations are handed over after the output is set, and withdrawn before
  // js_destroy_interp, as shell_table.h requires.
  handShellOperations(interp);
#endif
  status = interactive ? runPrompt(interp, options.warnings) : runOnce(interp, options);
  // If stdout cannot be finished at the end, even a successful run exits with 1.
  if (!finishStdout()) status = kFailed;
#if defined(_WIN32)
  withdrawShellOperations(interp);
#endif
  js_destroy_interp(interp);
  return status;
}
