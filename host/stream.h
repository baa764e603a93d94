#ifndef VOSCA_HOST_STREAM_H
#define VOSCA_HOST_STREAM_H

struct JsVM;

/* The Stream class: byte, block and line access to one file through a
 * buffered handle opened for update, and binary writing of script values. */
void js_register_stream(JsVM *vm);

#endif
