#ifndef VOSCA_TESTS_HOST_VARIANT_SUPPORT_H
#define VOSCA_TESTS_HOST_VARIANT_SUPPORT_H

// The engine side of the variant test: a machine, made and destroyed where
// the engine headers may be included (the test itself includes the OLE
// headers, host/README.md).
typedef struct JsVM JsVM;

JsVM *variant_test_machine();
void variant_test_release(JsVM *vm);

#endif
