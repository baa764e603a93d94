/*
 * Exposes a MailMessage to scripts as the Mail class. Header fields, properties and methods each
 * go through one shared routine, and the magic value in each MAIL_MEMBERS row picks the case.
 * Edits to text, HTML, attachments and HTML items go through recompose: it writes a new body into
 * a temporary file, passes that file to mail_replace_storage and marks the message dirty. Header
 * and priority edits only mark it dirty. While the message is dirty, save, asText and size add the
 * current headers, and complete clears the flag again. Getters and setters called on the class
 * object rather than an instance return undefined or do nothing.
 */
#include "net/mail.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/builtin.h"
#include "net/mime.h"

/* Row magic of the properties and methods that share a routine. */
enum MailProperty { PRIORITY, SIZE, TEXT, HTML, ATTACHMENT_COUNT, HTML_ITEM_COUNT };
enum MailMethod {
  SAVE, LOAD, AS_TEXT, ATTACHMENT_CONTENT_TYPE, ATTACHMENT_NAME, SAVE_ATTACHMENT, ADD_ATTACHMENT,
  REMOVE_ATTACHMENT, HTML_ITEM_NAME, HTML_ITEM_ID, SAVE_HTML_ITEM, ADD_HTML_ITEM, REMOVE_HTML_ITEM
};

// Refuses header values and HTML item ids that contain a lone CR, a lone LF or both.
static bool holds_line_break(const char *bytes, size_t length)
{
  return memchr(bytes, '\r', length) || memchr(bytes, '\n', length);
}

/* A path argument: a string without NUL bytes, as a C string the caller
 * frees; null otherwise. */
static char *path_argument(JsVM *vm, JsValue *args, int32_t i)
{
  // An empty string is refused, and so is one with an inner NUL, because the C string would end
  // early and name a shorter path.
  JsValue *path = js_argument(args, i);
  if (!path || path->tag != VT_STRING || path->u.string->length == 0 ||
      memchr(path->u.string->bytes, 0, path->u.string->length))
    return nullptr;
  return js_string_to_cstring(vm, path);
}

// Only integer-tagged values in [0, count) pass, so a float or a string holding a number is
// refused. With a count of 3, the indices 0, 1 and 2 pass and 3 fails. With a count of 0, every
// index fails.
static int index_argument(JsValue *args, int32_t i, int32_t count, int32_t *index)
{
  JsValue *value = js_argument(args, i);
  if (!value || value->tag != VT_INTEGER || value->u.integer < 0 || value->u.integer >= count)
    return 0;
  *index = value->u.integer;
  return 1;
}

static void make_text(JsVM *vm, JsValue *target, const std::string &bytes)
{
  js_make_string(vm, target, bytes.data(), (uint32_t)bytes.size());
}

/* The body recomposed with the additions into a new file that then
 * replaces the storage; the message is dirty afterwards. */
static void recompose(MailMessage *message, const MailAdditions *additions)
{
  // When no temporary file can be made, the edit is dropped and the dirty flag stays as it was.
  FILE *file = mail_temporary_file();
  if (!file)
    return;
  ComposeMailBody(message, file, additions);
  mail_replace_storage(message, file);
  fclose(file);
  message->dirty = 1;
}

/* A complete message written to `out` becomes the storage as well. */
static void complete(MailMessage *message, FILE *out)
{
  WriteMailHeaders(message, out);
  ComposeMailBody(message, out, nullptr);
  mail_replace_storage(message, out);
  message->dirty = 0;
}

static int64_t storage_length(MailMessage *message)
{
  // The flush makes buffered writes count toward the length. The file position is left at the end,
  // and ftell gives -1 on failure.
  fflush(message->storage);
  fseek(message->storage, 0, SEEK_END);
  return (int64_t)ftell(message->storage);
}

static void save_bytes(const char *path, const std::string &bytes)
{
  FILE *file = fopen(path, "wb");
  if (!file)
    return;
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

static void remove_record(MailPart *records, int32_t *count, int32_t index)
{
  // Later records move down one slot, and removing the last record moves no bytes. With a count of
  // 3 and index 1, record 2 moves into slot 1 and the count becomes 2.
  memmove(&records[index], &records[index + 1], sizeof(MailPart) * (size_t)(*count - index - 1));
  --*count;
}

/* An HTML item's name up to its "*", or the text after it. */
static std::string item_name_part(const MailPart *item, bool id)
{
  // Names are stored as "path*id" by addHtmlItem. "logo.png*img1" gives the name "logo.png" and
  // the id "img1". A name with no star is returned whole as the name and gives an empty id. strchr
  // finds the first star.
  const char *star = strchr(item->name, '*');
  if (!star)
    return id ? std::string() : std::string(item->name);
  return id ? std::string(star + 1) : std::string(item->name, (size_t)(star - item->name));
}

static int get_header(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t field)
{
  if (js_is_class_object(data)) {
    *value = js_undefined();
    return 1;
  }
  // The slot may hold null, and that reads as an empty string.
  const char *text = *mail_header_field((MailMessage *)data, field);
  js_make_cstring(vm, value, text ? text : "");
  return 1;
}

/* A line break would end the header line and start another one, so a
 * value holding one is refused and the field keeps its value; the subject
 * is always written as encoded words and takes any bytes. */
static int set_header(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t field)
{
  if (js_is_class_object(data))
    return 1;
  MailMessage *message = (MailMessage *)data;
  // The value is converted to a string in place, so a number sets its decimal text.
  js_to_string(vm, value, value);
  const JsString *text = value->u.string;
  if (field != MAIL_SUBJECT && holds_line_break(text->bytes, text->length))
    return 1;
  char **slot = mail_header_field(message, field);
  /* header values are C texts: a NUL byte ends one */
  char *owned = strdup(std::string(text->bytes, strnlen(text->bytes, text->length)).c_str());
  if (!owned)
    return 1;
  // The old value is freed only after the copy has succeeded. If strdup fails, the field keeps its
  // old text and the message does not become dirty.
  free(*slot);
  *slot = owned;
  message->dirty = 1;
  return 1;
}

static int get_property(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t index)
{
  if (js_is_class_object(data)) {
    *value = js_undefined();
    return 1;
  }
  MailMessage *message = (MailMessage *)data;
  switch (index) {
  case PRIORITY: *value = js_integer(message->priority); break;
  case SIZE: {
    // While the message is dirty, the length of mail_header_text is added to the storage length. A
    // size above INT32_MAX is returned as a float.
    int64_t size = storage_length(message);
    if (message->dirty)
      size += (int64_t)mail_header_text(message).size();
    *value = size <= INT32_MAX ? js_integer((int32_t)size) : js_float((double)size);
    break;
  }
  case TEXT:
  case HTML: {
    const MailLayout *layout = message->layout;
    const MailPart *part = index == TEXT ? &layout->textPart : &layout->htmlPart;
    // Each read decodes the part from the storage again, so nothing is cached.
    make_text(vm, value, mail_decode_part(message->storage, part));
    break;
  }
  case ATTACHMENT_COUNT: *value = js_integer(message->layout->attachmentCount); break;
  case HTML_ITEM_COUNT: *value = js_integer(message->layout->htmlItemCount); break;
  default: return 0;
  }
  return 1;
}

static int set_property(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t index)
{
  if (js_is_class_object(data))
    return 1;
  MailMessage *message = (MailMessage *)data;
  if (index == PRIORITY) {
    // A non-integer priority is ignored and the dirty flag is left alone.
    if (value->tag == VT_INTEGER) {
      message->priority = value->u.integer;
      message->dirty = 1;
    }
    return 1;
  }
  // Every other settable row is text or html. The converted string's bytes are lent to the
  // additions and must stay alive until recompose returns.
  js_to_string(vm, value, value);
  const JsString *text = value->u.string;
  MailAdditions additions = {};
  if (index == TEXT) {
    additions.text = text->bytes;
    additions.textLength = text->length;
  } else {
    additions.html = text->bytes;
    additions.htmlLength = text->length;
  }
  recompose(message, &additions);
  return 1;
}

static int method(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *args,
                  int32_t index)
{
  MailMessage *message = (MailMessage *)data;
  MailLayout *layout = message->layout;
  *result = js_undefined();
  int32_t item = 0;
  char *path = nullptr;
  switch (index) {
  case SAVE:
    if ((path = path_argument(vm, args, 1))) {
      FILE *file = fopen(path, "w+b");
      if (file) {
        // When the message is dirty, the headers and body are composed straight into the target
        // file. Otherwise the storage already holds the whole message and is copied byte for byte.
        if (message->dirty) {
          complete(message, file);
        } else {
          std::string whole = mail_file_contents(message->storage);
          fwrite(whole.data(), 1, whole.size(), file);
        }
        fclose(file);
      }
    }
    break;
  case LOAD:
    if ((path = path_argument(vm, args, 1))) {
      FILE *file = fopen(path, "rb");
      if (file) {
        // If the file cannot be opened, the message is left untouched. After a successful open,
        // ParseMailText rebuilds the layout from the new storage.
        mail_replace_storage(message, file);
        fclose(file);
        ParseMailText(message);
      }
    }
    break;
  case AS_TEXT:
    // The message is completed into a temporary file first, so the returned text includes the
    // current headers.
    if (message->dirty) {
      FILE *file = mail_temporary_file();
      if (file) {
        complete(message, file);
        fclose(file);
      }
    }
    make_text(vm, result, mail_file_contents(message->storage));
    break;
  case ATTACHMENT_CONTENT_TYPE:
  case ATTACHMENT_NAME:
    if (index_argument(args, 1, layout->attachmentCount, &item)) {
      const MailPart *part = &layout->attachments[item];
      js_make_cstring(vm, result, index == ATTACHMENT_NAME ? part->name : part->contentType);
    }
    break;
  case SAVE_ATTACHMENT:
  case SAVE_HTML_ITEM: {
    int32_t count = index == SAVE_ATTACHMENT ? layout->attachmentCount : layout->htmlItemCount;
    if (index_argument(args, 1, count, &item) && (path = path_argument(vm, args, 2))) {
      const MailPart *part =
          index == SAVE_ATTACHMENT ? &layout->attachments[item] : &layout->htmlItems[item];
      // If the part is not present, no file is created at all.
      if (mail_part_present(part))
        save_bytes(path, mail_decode_part(message->storage, part));
    }
    break;
  }
  case ADD_ATTACHMENT:
    if ((path = path_argument(vm, args, 1))) {
      MailAdditions additions = {};
      additions.attachment = path;
      recompose(message, &additions);
    }
    break;
  case HTML_ITEM_NAME:
  case HTML_ITEM_ID:
    if (index_argument(args, 1, layout->htmlItemCount, &item))
      make_text(vm, result, item_name_part(&layout->htmlItems[item], index == HTML_ITEM_ID));
    break;
  case ADD_HTML_ITEM: {
    JsValue *id = js_argument(args, 2);
    if (id && id->tag == VT_STRING && (path = path_argument(vm, args, 1))) {
      const JsString *text = id->u.string;
      // The break still reaches the js_sys_free that follows the switch.
      if (holds_line_break(text->bytes, text->length))
        break;
      std::string given =
          std::string(path) + "*" + std::string(text->bytes, strnlen(text->bytes, text->length));
      MailAdditions additions = {};
      additions.htmlItem = given.c_str();
      recompose(message, &additions);
    }
    break;
  }
  case REMOVE_ATTACHMENT:
  case REMOVE_HTML_ITEM: {
    bool attachment = index == REMOVE_ATTACHMENT;
    int32_t *count = attachment ? &layout->attachmentCount : &layout->htmlItemCount;
    if (index_argument(args, 1, *count, &item)) {
      // The record is taken out of the layout before the body is recomposed with no additions.
      remove_record(attachment ? layout->attachments : layout->htmlItems, count, item);
      recompose(message, nullptr);
    }
    break;
  }
  // Returning 0 reports a magic value that this routine does not handle.
  default: return 0;
  }
  js_sys_free(path);
  return 1;
}

static void destroy(JsBuiltinInfo *, void *data)
{
  mail_message_free((MailMessage *)data);
}

/* Dropped Mail objects keep their storage files until the collector sweeps
 * them: a storage that cannot be made collects and tries once more. */
static void construct(JsVM *vm, JsBuiltinInfo *info, JsValue *, JsValue *result)
{
  MailMessage *message = mail_message_new();
  if (!message) {
    js_collect(vm);
    message = mail_message_new();
  }
  // If the second attempt also fails, the new expression yields null instead of an object.
  if (!message) {
    *result = js_null();
    return;
  }
  js_bind_instance(vm, result, info, message);
}

// The last value in each row is the magic passed to the shared routine: MAIL_* field ids for
// headers, and MailProperty or MailMethod values for the rest. The JS_CONSTANT rows have no
// setter.
static const JsMember MAIL_MEMBERS[] = {
  JS_PROPERTY("from", get_header, set_header, MAIL_FROM, 0),
  JS_PROPERTY("replyTo", get_header, set_header, MAIL_REPLY_TO, 0),
  JS_PROPERTY("to", get_header, set_header, MAIL_TO, 0),
  JS_PROPERTY("subject", get_header, set_header, MAIL_SUBJECT, 0),
  JS_PROPERTY("cc", get_header, set_header, MAIL_CC, 0),
  JS_PROPERTY("bcc", get_header, set_header, MAIL_BCC, 0),
  JS_PROPERTY("date", get_header, set_header, MAIL_DATE, 0),
  JS_PROPERTY("priority", get_property, set_property, PRIORITY, 0),
  JS_CONSTANT("size", get_property, SIZE),
  JS_PROPERTY("text", get_property, set_property, TEXT, 0),
  JS_PROPERTY("html", get_property, set_property, HTML, 0),
  JS_CONSTANT("attachmentCount", get_property, ATTACHMENT_COUNT),
  JS_CONSTANT("htmlItemCount", get_property, HTML_ITEM_COUNT),
  JS_INSTANCE_METHOD("save", method, SAVE),
  JS_INSTANCE_METHOD("load", method, LOAD),
  JS_INSTANCE_METHOD("asText", method, AS_TEXT),
  JS_INSTANCE_METHOD("getAttachmentContentType", method, ATTACHMENT_CONTENT_TYPE),
  JS_INSTANCE_METHOD("getAttachmentName", method, ATTACHMENT_NAME),
  JS_INSTANCE_METHOD("saveAttachment", method, SAVE_ATTACHMENT),
  JS_INSTANCE_METHOD("addAttachment", method, ADD_ATTACHMENT),
  JS_INSTANCE_METHOD("removeAttachment", method, REMOVE_ATTACHMENT),
  JS_INSTANCE_METHOD("getHtmlItemName", method, HTML_ITEM_NAME),
  JS_INSTANCE_METHOD("getHtmlItemID", method, HTML_ITEM_ID),
  JS_INSTANCE_METHOD("saveHtmlItem", method, SAVE_HTML_ITEM),
  JS_INSTANCE_METHOD("addHtmlItem", method, ADD_HTML_ITEM),
  JS_INSTANCE_METHOD("removeHtmlItem", method, REMOVE_HTML_ITEM),
  JS_METHOD("toString", js_member_object_text, 0),
};

/* Not callable as a function: only new Mail() makes a message. */
static const JsClassDefinition MAIL_CLASS = {
  "Mail", 0, 0, JS_MEMBERS(MAIL_MEMBERS), nullptr, construct, destroy, nullptr,
  nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_mail(JsVM *vm)
{
  js_define_class(vm, &MAIL_CLASS);
}

void NewMailObject(JsVM *vm, JsValue *target)
{
  JsValue mail;
  js_get_global(vm, "Mail", &mail);
  // If a script has replaced the Mail global with anything other than this builtin class, the
  // result is null.
  if (mail.tag != VT_BUILTIN || js_class_definition(mail.u.instance->info) != &MAIL_CLASS) {
    *target = js_null();
    return;
  }
  // construct ignores its arguments, so this single integer only fills the argument slot.
  JsValue none[1] = {js_integer(0)};
  construct(vm, mail.u.instance->info, none, target);
}

MailMessage *js_mail_message(JsVM *vm, const JsValue *value)
{
  // Only instances of the class named Mail pass this check; any other value gives null.
  if (!js_is_instance_of(vm, value, "Mail"))
    return nullptr;
  return (MailMessage *)value->u.instance->data;
}
