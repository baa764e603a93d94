/* The shell's COM objects and the folder and recent-document calls of the
 * shell headers, for the Shell, Shortcut and URLShortcut classes. The shell
 * headers bring the automation variant types, which cannot meet the
 * engine's value tags in one unit (host/README.md): these routines take and
 * give plain texts and integers only. Texts given back are system memory
 * the caller frees with free(). */
#ifndef VOSCA_HOST_SHELL_OLE_H
#define VOSCA_HOST_SHELL_OLE_H

#include <stddef.h>
#include <stdint.h>

/* The path of a special folder (CSIDL number) into path (260 bytes); 0 when
 * the system gives none. */
int js_shell_folder_path(int folder, char *path);
/* Adds a path to the recent-documents list; null clears the list. */
void js_shell_add_recent_document(const char *path);

/* A shell link object and the file it was made for. */
struct JsShellLink;
/* Creates the link object, loads the file when it exists (a file that does
 * not load leaves the link empty) and lets it resolve its target without
 * user interface; null when the object cannot be created. */
JsShellLink *js_shell_link_open(const char *path);
void js_shell_link_release(JsShellLink *link);
/* The path of the link's file, as it was given. */
const char *js_shell_link_path(JsShellLink *link);
/* Writes the link to its file, which becomes its current file. */
void js_shell_link_save(JsShellLink *link);

enum JsShellLinkText {
  JS_LINK_ARGUMENTS, JS_LINK_DESCRIPTION, JS_LINK_TARGET, JS_LINK_WORKING_DIRECTORY,
  JS_LINK_ICON_FILE
};
/* A text of the link, or null when the link gives none. */
char *js_shell_link_text(JsShellLink *link, JsShellLinkText which);
void js_shell_link_set_text(JsShellLink *link, JsShellLinkText which, const char *text);
/* The icon index (the icon file is JS_LINK_ICON_FILE). */
int js_shell_link_icon_index(JsShellLink *link);
void js_shell_link_set_icon(JsShellLink *link, const char *file, int index);
uint16_t js_shell_link_hot_key(JsShellLink *link);
void js_shell_link_set_hot_key(JsShellLink *link, uint16_t hot_key);
int js_shell_link_show_command(JsShellLink *link);
void js_shell_link_set_show_command(JsShellLink *link, int show);

/* An Internet shortcut object and its file, as a link. */
struct JsInternetShortcut;
JsInternetShortcut *js_internet_shortcut_open(const char *path);
void js_internet_shortcut_release(JsInternetShortcut *shortcut);
void js_internet_shortcut_save(JsInternetShortcut *shortcut);
/* The URL, or null when it has none. */
char *js_internet_shortcut_url(JsInternetShortcut *shortcut);
/* Sets the URL; a text without a protocol takes the default one. */
void js_internet_shortcut_set_url(JsInternetShortcut *shortcut, const char *url);

#endif
