#ifndef VOSCA_HOST_COM_OBJECT_H
#define VOSCA_HOST_COM_OBJECT_H

/* For OLE sources only (it needs <windows.h> and the interface headers
 * first): the reference count of a COM object of our own that implements
 * `Interface`. It starts at 1 and the last Release deletes the object. */
template <class Interface> struct Counted : Interface {
  LONG references = 1;
  virtual ~Counted() = default;
  ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)InterlockedIncrement(&references); }
  ULONG STDMETHODCALLTYPE Release() override
  {
    LONG left = InterlockedDecrement(&references);
    if (!left)
      delete this;
    return (ULONG)left;
  }
};

#endif
