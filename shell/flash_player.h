// FlashPlayer and MovieClip: the movie control of the main window for
// scripts. FlashPlayer forwards methods and properties to the control by
// name and binds movie variables to script values; MovieClip stands for a
// dotted path of bound names. Both reach the control only through the shell
// operations record, so that without one (the vosca tool) methods answer
// undefined and properties fall to the ordinary lookup.
#pragma once

#include <cstdint>

struct JsVM;

void js_register_flash_player(JsVM* vm);
void js_register_movie_clip(JsVM* vm);

// The bucket of a bound name or path prefix among `kFlashBindingBuckets`.
constexpr uint32_t kFlashBindingBuckets = 17;
uint32_t FlashBindingBucket(const char* name);

// The script value a movie variable's text stands for: "true" and "false"
// are booleans, whole decimal integers of 32 bits integers, whole decimal
// numbers floats, anything else the text. 'b' boolean (in *boolean),
// 'i' integer, 'f' float, 's' text.
char FlashTextKind(const char* text, bool* boolean, int32_t* integer, double* number);
